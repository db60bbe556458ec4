import { useState } from "react";
import { readPins, togglePin, writePins } from "../lib/pins";

/** The metrics pinned in a project and a toggle that pins or unpins one and keeps the list. */
export function usePinnedMetrics(project: string) {
  const [state, setState] = useState(() => ({ project, pins: readPins(localStorage, project) }));
  const pins = state.project === project ? state.pins : readPins(localStorage, project);
  const toggle = (name: string) => {
    const next = togglePin(pins, name);
    writePins(localStorage, project, next);
    setState({ project, pins: next });
  };
  return { pins, toggle };
}
