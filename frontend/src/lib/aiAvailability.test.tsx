import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { deferred, installFakeBridge } from "@/test/fakeBridge";
import type { AiSettings, DetectedProvider } from "./types";
import { isAiAvailable, resetAiAvailability, useAiAvailability } from "./aiAvailability";

const running: DetectedProvider[] = [
  { provider: "lm-studio", running: false, models: [] },
  { provider: "ollama", running: true, models: ["gemma"] },
];
const stopped: DetectedProvider[] = [
  { provider: "lm-studio", running: false, models: [] },
  { provider: "ollama", running: false, models: [] },
];
const withModel: AiSettings = { provider: "ollama", model: "gemma", memoryEnabled: true };
const noModel: AiSettings = { provider: "ollama", model: null, memoryEnabled: true };

function Probe({ name }: { name: string }) {
  const { available, loading, error } = useAiAvailability();
  return <p data-testid={name}>{loading ? "loading" : error !== null ? `failed: ${error}` : available ? "available" : "unavailable"}</p>;
}

const flush = () => act(async () => {});

beforeEach(() => resetAiAvailability());

describe("isAiAvailable", () => {
  it.each([
    ["a running provider and a model", running, withModel, true],
    ["a running provider, no model", running, noModel, false],
    ["a running provider, an empty model", running, { ...withModel, model: "" }, false],
    ["a model, nothing running", stopped, withModel, false],
    ["no providers at all", [], withModel, false],
  ])("%s → %s", (_, providers, settings, expected) => {
    expect(isAiAvailable(providers, settings)).toBe(expected);
  });
});

describe("useAiAvailability", () => {
  it("shares one probe between two screens and reports its result", async () => {
    const detect = deferred<DetectedProvider[]>();
    const bridge = installFakeBridge({ ai_detect_providers: () => detect.promise, ai_get_settings: () => withModel });
    render(
      <>
        <Probe name="a" />
        <Probe name="b" />
      </>,
    );
    expect(screen.getByTestId("a")).toHaveTextContent("loading");
    expect(screen.getByTestId("b")).toHaveTextContent("loading");
    await act(async () => detect.resolve(running));
    expect(screen.getByTestId("a")).toHaveTextContent("available");
    expect(screen.getByTestId("b")).toHaveTextContent("available");
    expect(bridge.callsOf("ai_detect_providers")).toHaveLength(1);
    expect(bridge.callsOf("ai_get_settings")).toHaveLength(1);
  });

  it("serves the cached result from the first frame, without another probe", async () => {
    const bridge = installFakeBridge({ ai_detect_providers: () => running, ai_get_settings: () => noModel });
    const first = render(<Probe name="a" />);
    await flush();
    expect(screen.getByTestId("a")).toHaveTextContent("unavailable");
    first.unmount();

    render(<Probe name="later" />);
    expect(screen.getByTestId("later")).toHaveTextContent("unavailable");
    expect(bridge.callsOf("ai_detect_providers")).toHaveLength(1);
  });

  it("keeps a failed probe: its error for everyone, no retry until reset", async () => {
    let settingsAnswer: () => unknown = () => {
      throw "Local database error: file is not a database";
    };
    const bridge = installFakeBridge({ ai_detect_providers: () => running, ai_get_settings: () => settingsAnswer() });
    const first = render(<Probe name="a" />);
    await flush();
    expect(screen.getByTestId("a")).toHaveTextContent("failed: Local database error: file is not a database");
    first.unmount();

    render(<Probe name="b" />);
    await flush();
    expect(screen.getByTestId("b")).toHaveTextContent("failed: Local database error: file is not a database");
    expect(bridge.callsOf("ai_get_settings")).toHaveLength(1);

    settingsAnswer = () => withModel;
    resetAiAvailability();
    render(<Probe name="c" />);
    await flush();
    expect(screen.getByTestId("c")).toHaveTextContent("available");
    expect(bridge.callsOf("ai_get_settings")).toHaveLength(2);
  });

  it("probes afresh after a reset and sees the new settings", async () => {
    let settings = noModel;
    const bridge = installFakeBridge({ ai_detect_providers: () => running, ai_get_settings: () => settings });
    const first = render(<Probe name="a" />);
    await flush();
    expect(screen.getByTestId("a")).toHaveTextContent("unavailable");

    settings = withModel;
    resetAiAvailability();
    // A screen that stays shown keeps what it got.
    await flush();
    expect(screen.getByTestId("a")).toHaveTextContent("unavailable");
    first.unmount();

    render(<Probe name="b" />);
    await flush();
    expect(screen.getByTestId("b")).toHaveTextContent("available");
    expect(bridge.callsOf("ai_detect_providers")).toHaveLength(2);
  });

  it("fills the cache from a late answer for a screen that has gone", async () => {
    const detect = deferred<DetectedProvider[]>();
    const bridge = installFakeBridge({ ai_detect_providers: () => detect.promise, ai_get_settings: () => withModel });
    const first = render(<Probe name="a" />);
    first.unmount();
    await act(async () => detect.resolve(running));

    render(<Probe name="b" />);
    expect(screen.getByTestId("b")).toHaveTextContent("available");
    expect(bridge.callsOf("ai_detect_providers")).toHaveLength(1);
  });

  it("does not let a probe from before a reset fill the cache", async () => {
    const stale = deferred<DetectedProvider[]>();
    let detect: () => unknown = () => stale.promise;
    const bridge = installFakeBridge({ ai_detect_providers: () => detect(), ai_get_settings: () => withModel });
    const first = render(<Probe name="a" />);
    first.unmount();
    resetAiAvailability();
    await act(async () => stale.resolve(running));

    detect = () => stopped;
    render(<Probe name="b" />);
    expect(screen.getByTestId("b")).toHaveTextContent("loading");
    await flush();
    expect(screen.getByTestId("b")).toHaveTextContent("unavailable");
    expect(bridge.callsOf("ai_detect_providers")).toHaveLength(2);
  });
});
