import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { resetAiAvailability } from "@/lib/aiAvailability";
import { aiDetectProviders, aiGetSettings, aiSetSettings } from "@/lib/commands";
import { friendlyError } from "@/lib/friendlyError";
import type { AiProvider, AiSettings, DetectedProvider } from "@/lib/types";

export const providerLabels: Record<AiProvider, string> = {
  "lm-studio": "LM Studio",
  ollama: "Ollama",
};

export const providerHints: { provider: AiProvider; hint: string }[] = [
  { provider: "lm-studio", hint: "Start LM Studio, then start its Local Server from the Developer tab." },
  { provider: "ollama", hint: "Install Ollama — it runs in the background automatically once installed." },
];

const modelsOf = (detected: DetectedProvider[], provider: AiProvider | null) =>
  detected.find((d) => d.provider === provider)?.models ?? [];

/** What the tab starts with: the stored choices, else the first running provider and its first model. */
export function initialChoice(detected: DetectedProvider[], settings: AiSettings | null) {
  const provider = settings?.provider ?? detected.find((d) => d.running)?.provider ?? null;
  const model = settings?.model || modelsOf(detected, provider)[0] || null;
  return { provider, model, memoryEnabled: settings?.memoryEnabled !== false };
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2 text-sm">
      <span>{label}</span>
      {children}
    </div>
  );
}

export function AiSettingsTab() {
  const [detected, setDetected] = useState<DetectedProvider[] | null>(null);
  const [provider, setProvider] = useState<AiProvider | null>(null);
  const [model, setModel] = useState<string | null>(null);
  const [memoryEnabled, setMemoryEnabled] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    Promise.all([aiDetectProviders(), aiGetSettings()]).then(
      ([providers, settings]) => {
        if (!shown.current) return;
        const list = Array.isArray(providers) ? providers : [];
        const choice = initialChoice(list, settings);
        setDetected(list);
        setProvider(choice.provider);
        setModel(choice.model);
        setMemoryEnabled(choice.memoryEnabled);
      },
      (e) => {
        if (shown.current) setError(friendlyError(e));
      },
    );
    return () => {
      shown.current = false;
      // Screens created after this see the settings just saved.
      resetAiAvailability();
    };
  }, []);

  if (detected === null && error === null) {
    return <p className="text-sm text-muted-foreground">Checking for LM Studio and Ollama…</p>;
  }

  const running = (detected ?? []).filter((d) => d.running);
  const models = detected ? modelsOf(detected, provider) : [];
  // A stored model the provider does not list (not loaded now, or the
  // provider is not running) is still the one Save sends, so it is listed too.
  const entries = model && !models.includes(model) ? [model, ...models] : models;

  const chooseProvider = (next: AiProvider) => {
    setProvider(next);
    setModel(modelsOf(detected ?? [], next)[0] ?? null);
  };

  const save = async () => {
    setSaving(true);
    setSaved(false);
    setError(null);
    try {
      await aiSetSettings({ provider: provider ?? undefined, model: model || undefined, memoryEnabled });
      if (shown.current) setSaved(true);
    } catch (e) {
      if (shown.current) setError(friendlyError(e));
    } finally {
      if (shown.current) setSaving(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      {error && (
        <p role="alert" className="text-xs text-destructive">
          {error}
        </p>
      )}

      {detected && running.length === 0 && (
        <div className="flex flex-col gap-2 rounded-md border p-3 text-sm">
          <p className="font-medium">Not detected</p>
          <p className="text-xs text-muted-foreground">
            No local AI provider is running. Start one of the following, then reopen this tab:
          </p>
          {providerHints.map(({ provider: p, hint }) => (
            <p key={p} className="text-xs text-muted-foreground">
              <span className="font-medium text-foreground">{providerLabels[p]}:</span> {hint}
            </p>
          ))}
        </div>
      )}

      {running.length > 0 && (
        <div className="flex flex-col gap-3">
          <Row label="Provider">
            <div className="flex gap-1" role="group" aria-label="Provider">
              {running.map((d) => (
                <Button
                  key={d.provider}
                  size="sm"
                  variant={d.provider === provider ? "default" : "outline"}
                  aria-pressed={d.provider === provider}
                  onClick={() => chooseProvider(d.provider)}
                >
                  {providerLabels[d.provider] ?? d.provider}
                </Button>
              ))}
            </div>
          </Row>
          <Row label="Model">
            <select
              aria-label="Model"
              className="min-w-0 max-w-56 rounded-md border border-input bg-background px-2 py-1 text-sm outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring"
              value={model ?? ""}
              onChange={(e) => setModel(e.target.value || null)}
            >
              {entries.length === 0 ? (
                <option value="">No models loaded</option>
              ) : (
                entries.map((m) => (
                  <option key={m} value={m}>
                    {m}
                  </option>
                ))
              )}
            </select>
          </Row>
          <Row label="Contact memory">
            <Button
              size="sm"
              variant={memoryEnabled ? "default" : "outline"}
              aria-pressed={memoryEnabled}
              onClick={() => setMemoryEnabled((on) => !on)}
            >
              {memoryEnabled ? "Enabled" : "Disabled"}
            </Button>
          </Row>
          <div className="flex flex-col gap-2">
            <Button size="sm" className="w-fit" disabled={saving} onClick={() => void save()}>
              {saving ? "Saving…" : "Save"}
            </Button>
            {saved && <p className="text-xs text-muted-foreground">Saved.</p>}
          </div>
        </div>
      )}
    </div>
  );
}
