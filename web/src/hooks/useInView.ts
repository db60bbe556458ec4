import { useEffect, useState, type RefObject } from "react";

// One observer for every element watched: a run page may hold thousands of chart places.
// An element counts as in view within NEAR of the viewport, so that a chart is drawn a little
// before it scrolls in and kept a little after it scrolls out.
const NEAR = "600px 0px";
const watchers = new Map<Element, (inView: boolean) => void>();
let observer: IntersectionObserver | null = null;

function shared(): IntersectionObserver {
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const e of entries) watchers.get(e.target)?.(e.isIntersecting);
    },
    { rootMargin: NEAR },
  );
  return observer;
}

/** Whether the element is in or near the viewport, kept up to date as the page scrolls. */
export function useInView(ref: RefObject<Element | null>): boolean {
  const [inView, setInView] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    watchers.set(el, setInView);
    shared().observe(el);
    return () => {
      watchers.delete(el);
      shared().unobserve(el);
    };
  }, [ref]);
  return inView;
}
