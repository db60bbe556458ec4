import { useState } from "react";
import { allOf } from "../lib/filterText";
import type { Brush } from "../lib/parallel";

/**
 * A filter box that parallel coordinates write into: its text is the filter typed (the base, whose
 * runs the coordinates draw) and the brushes' expression after it. Text changed by hand, or by going
 * back, becomes the new base and drops the brushes.
 */
export function useBrushedFilter(text: string, setText: (q: string) => void) {
  const [brushed, setBrushed] = useState<{ base: string; brushes: Record<string, Brush>; written: string } | null>(null);
  const current = brushed?.written === text ? brushed : null;
  const base = current ? current.base : text;
  const brushes = current ? current.brushes : {};
  const setBrushes = (next: Record<string, Brush>, expression: string) => {
    const written = allOf([base, expression]);
    setBrushed({ base, brushes: next, written });
    setText(written);
  };
  return { base, brushes, setBrushes };
}
