// A controllable stand-in for window.matchMedia's colour-scheme query.
export function installColorScheme(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    get matches() {
      return dark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, l: (event: MediaQueryListEvent) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (event: MediaQueryListEvent) => void) => listeners.delete(l),
  };
  window.matchMedia = ((media: string) =>
    media === query.media ? query : { matches: false, media, addEventListener() {}, removeEventListener() {} }) as unknown as typeof window.matchMedia;
  return {
    setDark(value: boolean) {
      dark = value;
      listeners.forEach((l) => l({ matches: value } as MediaQueryListEvent));
    },
    listenerCount: () => listeners.size,
  };
}
