import { MonitorIcon, MoonIcon, RefreshCwIcon, SunIcon, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Separator } from "@/components/ui/separator";
import { getMe } from "@/lib/commands";
import { cn } from "@/lib/cn";
import { errorText } from "@/lib/friendlyError";
import { themeStore, type ThemePreference } from "@/lib/themeStore";
import { checkForUpdate, installUpdate, type UpdateCheckResult } from "@/features/inbox/updates";
import { useAppVersion } from "./useAppVersion";

export function Section({ caption, gap = "gap-3", children }: { caption: string; gap?: string; children: ReactNode }) {
  return (
    <section className={cn("flex flex-col", gap)} aria-label={caption}>
      <h3 className="section-caption">{caption}</h3>
      {children}
    </section>
  );
}

export function GeneralTab({ onSignOut }: { onSignOut: () => Promise<void> | void }) {
  return (
    <div className="flex flex-col gap-6">
      <Section caption="Preferences">
        <AppearanceRow />
      </Section>
      <Section caption="Account">
        <SignedInAsRow onSignOut={onSignOut} />
      </Section>
      <Section caption="Updates">
        <UpdatesRow />
      </Section>
    </div>
  );
}

const APPEARANCES: { value: ThemePreference; label: string; icon: LucideIcon }[] = [
  { value: "light", label: "Light", icon: SunIcon },
  { value: "dark", label: "Dark", icon: MoonIcon },
  { value: "system", label: "System", icon: MonitorIcon },
];

export function AppearanceRow() {
  const [preference, setPreference] = useState<ThemePreference>(() => themeStore.read());

  // Follow the system's scheme only while this row is shown.
  useEffect(() => themeStore.watch(() => themeStore.apply(preference)), [preference]);

  return (
    <div className="flex items-center justify-between gap-2 text-sm">
      <span>Appearance</span>
      <div className="flex gap-1" role="group" aria-label="Appearance">
        {APPEARANCES.map(({ value, label, icon: Icon }) => (
          <Button
            key={value}
            size="sm"
            variant={value === preference ? "default" : "outline"}
            aria-pressed={value === preference}
            className="h-8 gap-1.5 px-2.5"
            onClick={() => {
              setPreference(value);
              themeStore.save(value);
            }}
          >
            <Icon className="size-3.5" aria-hidden />
            {label}
          </Button>
        ))}
      </div>
    </div>
  );
}

type Account = { state: "loading" } | { state: "failed" } | { state: "known"; text: string };

export function SignedInAsRow({ onSignOut }: { onSignOut: () => Promise<void> | void }) {
  const [account, setAccount] = useState<Account>({ state: "loading" });
  const [signingOut, setSigningOut] = useState(false);

  useEffect(() => {
    let shown = true;
    getMe().then(
      (me) => {
        if (shown) setAccount({ state: "known", text: me?.email || me?.name || "" });
      },
      () => {
        if (shown) setAccount({ state: "failed" });
      },
    );
    return () => {
      shown = false;
    };
  }, []);

  const shownText = account.state === "loading" ? "Loading…" : account.state === "failed" ? "Unavailable" : account.text;

  return (
    <>
      <div className="flex items-center justify-between gap-2 text-sm">
        <span>Signed In As</span>
        <span className="min-w-0 truncate text-muted-foreground">{shownText}</span>
      </div>
      <Separator />
      <Button
        variant="destructive"
        size="sm"
        className="w-fit"
        disabled={signingOut}
        onClick={async () => {
          setSigningOut(true);
          await onSignOut();
        }}
      >
        Sign Out
      </Button>
    </>
  );
}

export function UpdatesRow() {
  const version = useAppVersion();
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [installing, setInstalling] = useState(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const checking = result?.status === "checking";

  const check = async () => {
    setResult({ status: "checking" });
    const next = await checkForUpdate();
    if (shown.current) setResult(next);
  };

  const install = async () => {
    if (result?.status !== "available") return;
    setInstalling(true);
    try {
      await installUpdate(result.update);
    } catch (e) {
      if (!shown.current) return;
      setInstalling(false);
      setResult({ status: "error", message: errorText(e) });
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-2 text-sm">
        <span>Version</span>
        <div className="flex items-center gap-2">
          <span className="text-muted-foreground">{version ?? "…"}</span>
          <Button variant="outline" size="sm" disabled={checking || installing} onClick={() => void check()}>
            <RefreshCwIcon className={cn("size-3.5", checking && "animate-spin")} aria-hidden />
            Check for Updates
          </Button>
        </div>
      </div>
      {result?.status === "upToDate" && <p className="text-xs text-muted-foreground">You're up to date.</p>}
      {result?.status === "error" && (
        <p role="alert" className="text-xs text-destructive">
          Couldn't check for updates: {result.message}
        </p>
      )}
      {result?.status === "available" && (
        <div className="flex items-center justify-between gap-2 rounded-md border p-2 text-xs">
          <span>Version {result.version} is available.</span>
          <Button size="sm" disabled={installing} onClick={() => void install()}>
            {installing ? "Installing…" : "Update Now"}
          </Button>
        </div>
      )}
    </div>
  );
}
