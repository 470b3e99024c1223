// Helpers shared by the dictionary tests.

export type Tree = { [key: string]: string | Tree };

/** The leaves of a dictionary as [dotted path, text] pairs, in the dictionary's order. */
export function flatten(tree: Tree, prefix = ''): [string, string][] {
  const out: [string, string][] = [];
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') out.push([path, value]);
    else out.push(...flatten(value, path));
  }
  return out;
}

/** The placeholder names of a text, sorted, with repeats. */
export function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]).sort();
}
