import { useEffect, useState } from "react";
import { appVersion } from "@/lib/shell";

/** The application's version, asked once per mount; null until known or when the shell can't say. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let shown = true;
    appVersion().then(
      (v) => {
        if (shown && typeof v === "string") setVersion(v);
      },
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);
  return version;
}
