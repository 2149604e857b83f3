import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { ChatMessage, MemoryRevision } from "@/lib/types";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { AiAssistantPanel, revisionAuthor, type AiAssistantPanelProps } from "./AiAssistantPanel";

const flush = () => act(async () => {});
const HISTORY: ChatMessage[] = [
  { role: "user", content: "Is my order shipped?" },
  { role: "assistant", content: "Yes, today." },
];

const revision = (id: number, content: string, updatedBy: "user" | "model", modelName: string | null = null): MemoryRevision => ({
  id,
  locationId: "L1",
  contactId: "k1",
  content,
  updatedAt: "2026-01-05T10:00:00Z",
  updatedBy,
  modelName,
  sourceConversationId: null,
});

function bridgeWith(handlers: Record<string, Handler> = {}) {
  return installFakeBridge({
    ai_summarize_conversation: (args) => `Summary of ${args?.conversationId}${args?.force ? " (fresh)" : ""}`,
    ai_get_contact_memory: () => ({ content: "Likes tea", updatedAt: "", updatedBy: "user", modelName: null }),
    ai_update_contact_memory: () => null,
    ai_list_memory_revisions: () => [],
    ...handlers,
  });
}

const PROPS: AiAssistantPanelProps = {
  locationId: "L1",
  conversationId: "c1",
  contactId: "k1",
  messages: HISTORY,
  onClose: () => {},
};

function panel(props: Partial<AiAssistantPanelProps> = {}) {
  const view = render(<AiAssistantPanel {...PROPS} {...props} />);
  return { ...view, update: (next: Partial<AiAssistantPanelProps>) => view.rerender(<AiAssistantPanel {...PROPS} {...props} {...next} />) };
}

const summaryCalls = (bridge: ReturnType<typeof installFakeBridge>) =>
  bridge.callsOf("ai_summarize_conversation").map((c) => c.args);

it.each([
  [{ updatedBy: "user", modelName: "llama3" }, "You"],
  [{ updatedBy: "model", modelName: "llama3" }, "llama3"],
  [{ updatedBy: "model", modelName: null }, "Model"],
  [{ updatedBy: "model", modelName: "" }, "Model"],
] as const)("a revision by %o is credited to %s", (r, author) => {
  expect(revisionAuthor(r)).toBe(author);
});

describe("summary", () => {
  it("waits for the thread's messages before asking, then asks once with force false", async () => {
    const bridge = bridgeWith();
    const { update } = panel({ messages: null });
    await flush();
    expect(summaryCalls(bridge)).toEqual([]);
    expect(screen.getByText("Summarizing…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Refresh" })).toBeDisabled();

    update({ messages: HISTORY });
    await flush();
    expect(summaryCalls(bridge)).toEqual([
      { locationId: "L1", conversationId: "c1", contactId: "k1", messages: HISTORY, force: false },
    ]);
    expect(screen.getByText("Summary of c1")).toBeInTheDocument();

    // A reload of the thread, or new messages, do not summarise again.
    update({ messages: null });
    update({ messages: [...HISTORY, { role: "user", content: "Thanks" }] });
    await flush();
    expect(summaryCalls(bridge)).toHaveLength(1);
  });

  it("refreshes with force true, keeping the previous summary until the new one arrives", async () => {
    const fresh = deferred<string>();
    const bridge = bridgeWith();
    panel();
    await screen.findByText("Summary of c1");
    bridge.on("ai_summarize_conversation", () => fresh.promise);
    await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(summaryCalls(bridge)[1]).toMatchObject({ force: true, messages: HISTORY });
    expect(screen.getByRole("button", { name: "Refresh" })).toBeDisabled();
    expect(screen.getByText("Summary of c1")).toBeInTheDocument();
    expect(screen.queryByText("Summarizing…")).toBeNull();
    await act(async () => fresh.resolve("A fresh one"));
    expect(screen.getByText("A fresh one")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Refresh" })).toBeEnabled();
  });

  it("shows a failed refresh through friendlyError above the previous summary", async () => {
    const bridge = bridgeWith();
    panel();
    await screen.findByText("Summary of c1");
    bridge.on("ai_summarize_conversation", () => Promise.reject("Network error: connection refused"));
    await userEvent.click(screen.getByRole("button", { name: "Refresh" }));
    const section = screen.getByRole("region", { name: "Summary" });
    expect(within(section).getByText("Couldn't reach the server. Check your connection and try again.")).toHaveClass(
      "text-destructive",
    );
    expect(within(section).getByText("Summary of c1")).toBeInTheDocument();
  });

  it("shows an AI error text that friendlyError leaves alone", async () => {
    bridgeWith({ ai_summarize_conversation: () => Promise.reject("No local AI provider is running.") });
    panel();
    expect(await screen.findByText("No local AI provider is running.")).toBeInTheDocument();
    expect(screen.queryByText("Summarizing…")).toBeNull();
  });

  it("summarises the next conversation with force false and drops the late answer of the previous one", async () => {
    const first = deferred<string>();
    const bridge = bridgeWith({
      ai_summarize_conversation: (args) => (args?.conversationId === "c1" ? first.promise : "Summary of c2"),
    });
    const { update } = panel();
    await flush();
    const other: ChatMessage[] = [{ role: "user", content: "Other thread" }];
    update({ conversationId: "c2", messages: null });
    update({ conversationId: "c2", messages: other });
    await flush();
    await act(async () => first.resolve("Summary of c1"));
    expect(summaryCalls(bridge)[1]).toMatchObject({ conversationId: "c2", force: false, messages: other });
    expect(screen.getByText("Summary of c2")).toBeInTheDocument();
    expect(screen.queryByText("Summary of c1")).toBeNull();
  });

  it("sends a null contact and shows only the summary for a conversation without contact", async () => {
    const bridge = bridgeWith();
    panel({ contactId: null });
    await flush();
    expect(summaryCalls(bridge)[0]).toMatchObject({ contactId: null });
    expect(screen.queryByRole("region", { name: "Contact memory" })).toBeNull();
    expect(bridge.callsOf("ai_get_contact_memory")).toHaveLength(0);
  });
});

describe("contact memory", () => {
  it("loads the memory and saves only a changed text, exactly as typed", async () => {
    const bridge = bridgeWith();
    panel();
    const editor = await screen.findByRole("textbox", { name: "Contact memory" });
    expect(bridge.callsOf("ai_get_contact_memory")[0].args).toEqual({ locationId: "L1", contactId: "k1" });
    expect(editor).toHaveValue("Likes tea");
    const save = screen.getByRole("button", { name: "Save" });
    expect(save).toBeDisabled();
    const user = userEvent.setup();
    await user.type(editor, " and cake ");
    expect(save).toBeEnabled();
    await user.click(save);
    expect(bridge.callsOf("ai_update_contact_memory")[0].args).toEqual({
      locationId: "L1",
      contactId: "k1",
      content: "Likes tea and cake ",
    });
    expect(save).toBeDisabled();
  });

  it("shows a null memory as an empty editor", async () => {
    bridgeWith({ ai_get_contact_memory: () => null });
    panel();
    expect(await screen.findByPlaceholderText("What should the assistant remember about this contact?")).toHaveValue("");
  });

  it("shows a failed load through friendlyError above an empty editor", async () => {
    bridgeWith({ ai_get_contact_memory: () => Promise.reject("HTTP 404: no body") });
    panel();
    expect(await screen.findByText("That wasn't found — it may have been deleted.")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Contact memory" })).toHaveValue("");
  });

  it("keeps a text whose save failed, still saveable", async () => {
    bridgeWith({ ai_update_contact_memory: () => Promise.reject("Local database error: disk full") });
    panel();
    const editor = await screen.findByRole("textbox", { name: "Contact memory" });
    await userEvent.type(editor, "!");
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Local database error: disk full")).toBeInTheDocument();
    expect(editor).toHaveValue("Likes tea!");
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
  });

  it("shows the history, and loads it again after a save while shown", async () => {
    let revisions = [revision(1, "Likes tea", "model", "llama3")];
    const bridge = bridgeWith({ ai_list_memory_revisions: () => revisions });
    panel();
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "History" }));
    expect(await screen.findByText("llama3")).toBeInTheDocument();

    revisions = [revision(2, "Likes coffee", "user"), ...revisions];
    const editor = screen.getByRole("textbox", { name: "Contact memory" });
    await user.clear(editor);
    await user.type(editor, "Likes coffee");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await flush();
    expect(bridge.callsOf("ai_list_memory_revisions")).toHaveLength(2);
    const authors = screen.getAllByText(/^(You|llama3)$/).map((e) => e.textContent);
    expect(authors).toEqual(["You", "llama3"]);

    await user.click(screen.getByRole("button", { name: "Hide history" }));
    expect(screen.queryByText("llama3")).toBeNull();
    await user.click(screen.getByRole("button", { name: "History" }));
    expect(bridge.callsOf("ai_list_memory_revisions")).toHaveLength(2);
  });

  it("says when there are no revisions, and retries a failed history at the next showing", async () => {
    const bridge = bridgeWith({ ai_list_memory_revisions: () => Promise.reject("Network error: down") });
    panel();
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "History" }));
    expect(await screen.findByText("Couldn't reach the server. Check your connection and try again.")).toBeInTheDocument();
    expect(screen.getByText("Loading history…")).toBeInTheDocument();
    bridge.on("ai_list_memory_revisions", () => []);
    await user.click(screen.getByRole("button", { name: "Hide history" }));
    await user.click(screen.getByRole("button", { name: "History" }));
    expect(await screen.findByText("No revisions yet.")).toBeInTheDocument();
  });

  it("loads the next contact's memory and drops the late answer of the previous one", async () => {
    const old = deferred();
    bridgeWith({
      ai_get_contact_memory: (args) => (args?.contactId === "k1" ? old.promise : { content: "Second contact" }),
    });
    const { update } = panel();
    update({ contactId: "k2" });
    await flush();
    await act(async () => old.resolve({ content: "First contact" }));
    expect(screen.getByRole("textbox", { name: "Contact memory" })).toHaveValue("Second contact");
  });
});
