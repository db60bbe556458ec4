import { useSyncExternalStore } from "react";

export interface ChartTheme {
  primary: string;
  muted: string;
  grid: string;
  text: string;
  font: string;
}

const query = typeof window !== "undefined" ? window.matchMedia("(prefers-color-scheme: dark)") : null;

function subscribe(onChange: () => void) {
  query?.addEventListener("change", onChange);
  return () => query?.removeEventListener("change", onChange);
}

/** True while the system asks for the dark appearance; charts redraw when it changes. */
export function useDark(): boolean {
  return useSyncExternalStore(subscribe, () => !!query?.matches, () => false);
}

/** Canvas colours taken from the page's CSS variables, so charts follow light and dark. */
export function chartTheme(): ChartTheme {
  const css = getComputedStyle(document.documentElement);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return {
    primary: v("--primary", "#ea580c"),
    muted: v("--muted-foreground", "#6b7280"),
    grid: v("--chart-grid", "rgba(128,128,128,0.25)"),
    text: v("--chart-text", "#6b7280"),
    font: "11px system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif",
  };
}
