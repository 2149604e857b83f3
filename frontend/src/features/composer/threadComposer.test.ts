import { describe, expect, it, vi } from "vitest";
import type { GhlConversation } from "@/lib/types";
import { composerPropsFor } from "./threadComposer";

const conversation = (fields: Partial<GhlConversation>) =>
  ({ id: "c1", contactId: null, type: null, phone: null, email: null, ...fields }) as GhlConversation;

describe("composerPropsFor", () => {
  it.each([
    [{ contactId: "k1", type: "TYPE_EMAIL", phone: "+1", email: "a@x.com" }, "k1", true, true, "a@x.com"],
    // Empty texts from the CRM count as absent.
    [{ contactId: "", phone: "", email: "" }, null, false, false, null],
    [{}, null, false, false, null],
  ] as [Partial<GhlConversation>, string | null, boolean, boolean, string | null][])("maps %o", (fields, contactId, hasPhone, hasEmail, email) => {
    const reload = vi.fn();
    const props = composerPropsFor({ conversation: conversation(fields), locationId: "L1", messages: [], reload });
    expect(props).toMatchObject({
      locationId: "L1",
      conversationId: "c1",
      contactId,
      hasContactPhone: hasPhone,
      hasContactEmail: hasEmail,
      contactEmail: email,
      channel: fields.type ?? null,
    });
    props.onSent();
    expect(reload).toHaveBeenCalled();
  });
});
