import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "./Button";

/**
 * A button that opens a panel below it, aligned to its right edge (on a phone, across the screen:
 * the button may sit anywhere in its row); a click outside or Escape closes it.
 */
export function Popover({ label, children }: { label: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    const escape = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);
  return (
    <div ref={box} className="relative">
      <Button variant="outline" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {label}
      </Button>
      {open && (
        <div
          role="dialog"
          className="absolute right-0 z-30 mt-1 w-80 rounded-lg border bg-card p-3 shadow-lg max-sm:fixed max-sm:inset-x-4 max-sm:w-auto"
        >
          {children}
        </div>
      )}
    </div>
  );
}
