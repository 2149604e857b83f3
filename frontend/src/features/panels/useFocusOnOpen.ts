import { useEffect, useRef } from "react";

/** A side panel takes the focus when it opens, so that the keyboard goes on inside it. */
export function useFocusOnOpen<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    ref.current?.focus();
  }, []);
  return ref;
}
