// Unsent text per conversation, kept in the web view's local storage. Written
// only when the composer moves to another conversation, never per keystroke.

export interface ComposerDraft {
  body: string;
  subject: string;
}

export const DRAFT_KEY_PREFIX = "kestrovane.draft.";

const EMPTY: ComposerDraft = { body: "", subject: "" };

const keyOf = (conversationId: string) => DRAFT_KEY_PREFIX + conversationId;

const textOr = (value: unknown) => (typeof value === "string" ? value : "");

function load(conversationId: string): ComposerDraft {
  try {
    const stored = localStorage.getItem(keyOf(conversationId));
    if (!stored) return { ...EMPTY };
    const parsed: unknown = JSON.parse(stored);
    if (typeof parsed !== "object" || parsed === null) return { ...EMPTY };
    const { body, subject } = parsed as Record<string, unknown>;
    return { body: textOr(body), subject: textOr(subject) };
  } catch {
    return { ...EMPTY };
  }
}

function remove(conversationId: string): void {
  try {
    localStorage.removeItem(keyOf(conversationId));
  } catch {
    // Storage unavailable: nothing to remove.
  }
}

/** Keeps a draft that holds something besides blanks; otherwise forgets it. */
function saveOrRemove(conversationId: string, draft: ComposerDraft): void {
  if (draft.body.trim() === "" && draft.subject.trim() === "") {
    remove(conversationId);
    return;
  }
  try {
    localStorage.setItem(keyOf(conversationId), JSON.stringify({ body: draft.body, subject: draft.subject }));
  } catch {
    // A full or unavailable storage loses the draft; sending still works.
  }
}

export const draftStore = { load, saveOrRemove, remove };
