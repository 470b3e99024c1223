import { describe, expect, it } from 'vitest';
import { passwordPolicy } from './passwordPolicy';

describe('passwordPolicy counts UTF-8 bytes', () => {
  it.each([
    { name: 'empty', input: '', expected: false },
    { name: '9 ASCII letters', input: 'abcdefghi', expected: false },
    { name: '10 ASCII letters', input: 'abcdefghij', expected: true },
    { name: '5 Arabic letters (10 bytes)', input: 'كلمةس', expected: true },
    { name: '9 Arabic letters (18 bytes)', input: 'كلمةسرقوي', expected: true },
    { name: '4 Arabic letters (8 bytes)', input: 'كلمة', expected: false },
    { name: '3 emoji (12 bytes)', input: '🔑🔑🔑', expected: true },
    { name: '1024 bytes', input: 'a'.repeat(1024), expected: true },
    { name: '1025 bytes', input: 'a'.repeat(1025), expected: false },
    { name: '1024 bytes of two-byte letters', input: 'é'.repeat(512), expected: true },
    { name: '1026 bytes of two-byte letters', input: 'é'.repeat(513), expected: false },
  ])('$name', ({ input, expected }) => {
    expect(passwordPolicy(input)).toBe(expected);
  });
});
