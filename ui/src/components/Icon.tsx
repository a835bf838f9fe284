import { ICONS, type IconRole } from "./icons";

interface IconProps {
  name: IconRole;
  /** Tailwind size classes; 20 px by default. */
  className?: string;
}

/** An icon by role, drawn with a fixed 1.6 stroke and hidden from assistive technology. */
export function Icon({ name, className = "h-5 w-5" }: IconProps) {
  const Glyph = ICONS[name];
  return <Glyph className={className} strokeWidth={1.6} absoluteStrokeWidth aria-hidden="true" />;
}
