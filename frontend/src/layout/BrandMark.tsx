import brandUrl from '../assets/brand.svg';

/** The brand image: decorative, hidden from assistive technology. */
export function BrandMark({ size = 40, className = '' }: { size?: number; className?: string }) {
  return (
    <img
      src={brandUrl}
      alt=""
      aria-hidden="true"
      width={size}
      height={size}
      className={`shrink-0 bg-transparent ${className}`}
      style={{ width: size, height: size }}
    />
  );
}
