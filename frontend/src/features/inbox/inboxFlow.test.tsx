import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, expect, it } from "vitest";
import { resetAiAvailability } from "@/lib/aiAvailability";
import { installFakeBridge } from "@/test/fakeBridge";
import { conversation, message } from "@/test/records";
import { DezarWindow } from "./DezarWindow";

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
