import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, expect, it, vi } from "vitest";
import { resetAiAvailability } from "@/lib/aiAvailability";
import { installFakeBridge } from "@/test/fakeBridge";
import { conversation, message } from "@/test/records";
import { DezarWindow } from "./DezarWindow";
import { InboxErrorBoundary } from "./InboxErrorBoundary";

const LOCATIONS = [
  { locationId: "L1", locationName: "North" },
  { locationId: "L2", locationName: "South" },
];

beforeEach(() => resetAiAvailability());

it("opens a clicked conversation on its location, follows the next one, and closes after a delete", async () => {
  const bridge = installFakeBridge({
    "plugin:updater|check": () => null,
    ai_detect_providers: () => [],
    ai_get_settings: () => ({ provider: null, model: null, memoryEnabled: false }),
    search_conversations: (args) => ({
      conversations:
        args?.locationId === "L2"
          ? [conversation({ id: "s1", fullName: "Sam South", lastMessageDate: 2 })]
          : [conversation({ id: "n1", fullName: "Nora North", lastMessageDate: 1 })],
      meta: null,
      total: null,
    }),
    get_messages: (args) => ({
      messages: { lastMessageId: null, nextPage: null, messages: [message({ id: "m", body: `in ${args?.conversationId}` })] },
    }),
    delete_conversation: () => ({ succeeded: true, success: true }),
  });
  render(<DezarWindow locations={LOCATIONS} />);
  const user = userEvent.setup();
  await user.click(await screen.findByRole("button", { name: /Sam South/ }));
  expect(await screen.findByText("in s1")).toBeInTheDocument();
  expect(bridge.callsOf("get_messages")[0].args).toMatchObject({ locationId: "L2", conversationId: "s1" });

  await user.click(screen.getByRole("button", { name: /Nora North/ }));
  expect(await screen.findByText("in n1")).toBeInTheDocument();
  expect(bridge.callsOf("get_messages")[1].args).toMatchObject({ locationId: "L1", conversationId: "n1" });

  await user.click(screen.getByRole("button", { name: "Delete" }));
  await act(async () => {});
  expect(bridge.callsOf("delete_conversation")[0].args).toEqual({ locationId: "L1", conversationId: "n1" });
  expect(screen.getByText("Select a conversation to read it")).toBeInTheDocument();
  // The list keeps the deleted conversation until its next search.
  expect(screen.getByRole("button", { name: /Nora North/ })).toBeInTheDocument();
  expect(bridge.callsOf("search_conversations")).toHaveLength(2);
});

const inbox = (conversations: ReturnType<typeof conversation>[], messages = [message({ id: "m", body: "hello" })]) =>
  installFakeBridge({
    "plugin:updater|check": () => null,
    ai_detect_providers: () => [],
    ai_get_settings: () => ({ provider: null, model: null, memoryEnabled: false }),
    search_conversations: (args) => ({
      conversations: args?.locationId === "L1" ? conversations : [],
      meta: null,
      total: null,
    }),
    get_messages: () => ({ messages: { lastMessageId: null, nextPage: null, messages } }),
  });

it("draws rows and bubbles whose dates no Date can hold", async () => {
  inbox(
    [
      conversation({ id: "far", fullName: "Far Future", lastMessageDate: 1e20 }),
      conversation({ id: "near", fullName: "Near Past", lastMessageDate: Date.now() - 60 * 60_000 }),
    ],
    [message({ id: "m", body: "from beyond", dateAdded: "+275761-01-01T00:00:00.000Z" })],
  );
  render(
    <InboxErrorBoundary>
      <DezarWindow locations={LOCATIONS} />
    </InboxErrorBoundary>,
  );
  const far = await screen.findByRole("button", { name: /Far Future/ });
  expect(far.textContent).toBe("Far FutureNo messages yet");
  expect(screen.getByRole("button", { name: /Near Past/ })).toHaveTextContent("about 1 hour ago");
  await userEvent.setup().click(far);
  expect(await screen.findByText("from beyond")).toBeInTheDocument();
  expect(screen.getByText("+275761-01-01T00:00:00.000Z")).toBeInTheDocument();
  expect(screen.queryByRole("alert")).toBeNull();
});

it("shows what broke the inbox instead of an empty window", async () => {
  const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
  // A record the reader let through with a name that is no text.
  inbox([conversation({ id: "odd", fullName: { first: "Odd" } as unknown as string })]);
  render(
    <InboxErrorBoundary>
      <DezarWindow locations={LOCATIONS} />
    </InboxErrorBoundary>,
  );
  const alert = await screen.findByRole("alert");
  expect(alert).toHaveTextContent("Something went wrong.");
  expect(alert).toHaveTextContent(/Objects are not valid as a React child/);
  quiet.mockRestore();
});
