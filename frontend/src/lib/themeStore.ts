export type ThemePreference = "light" | "dark" | "system";

export const THEME_KEY = "kestrovane-inbox:theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

function read(): ThemePreference {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(THEME_KEY);
  } catch {
    // Storage unavailable: fall back to the system's choice.
  }
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "system";
}

function apply(preference: ThemePreference): void {
  const dark = preference === "dark" || (preference === "system" && systemPrefersDark());
  document.documentElement.classList.toggle("dark", dark);
}

function save(preference: ThemePreference): void {
  try {
    localStorage.setItem(THEME_KEY, preference);
  } catch {
    // Still apply it for this page's life.
  }
  apply(preference);
}

/** Calls back on system scheme changes while the stored preference is "system". */
function watch(callback: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(DARK_QUERY);
  const onChange = () => {
    if (read() === "system") callback();
  };
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

export const themeStore = { read, apply, save, watch };
