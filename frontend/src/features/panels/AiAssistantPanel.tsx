import { RefreshCwIcon, SparklesIcon, XIcon } from "lucide-react";
import { useEffect, useEffectEvent, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Separator } from "@/components/ui/separator";
import { localDateTime } from "@/features/thread/messageModel";
import { cn } from "@/lib/cn";
import {
  aiGetContactMemory,
  aiListMemoryRevisions,
  aiSummarizeConversation,
  aiUpdateContactMemory,
} from "@/lib/commands";
import { friendlyError } from "@/lib/friendlyError";
import type { ChatMessage, MemoryRevision } from "@/lib/types";
import { useFocusOnOpen } from "./useFocusOnOpen";

export interface AiAssistantPanelProps {
  locationId: string;
  conversationId: string;
  contactId: string | null;
  /** The thread as chat turns; null while its messages are loading or after they failed to. */
  messages: ChatMessage[] | null;
  /** Why the thread's messages failed to load, if they did. */
  loadError?: string | null;
  onClose: () => void;
}

export function revisionAuthor(revision: Pick<MemoryRevision, "updatedBy" | "modelName">): string {
  if (revision.updatedBy === "user") return "You";
  return revision.modelName || "Model";
}

function SectionCaption({ children }: { children: string }) {
  return <h3 className="text-xs font-medium tracking-wide text-muted-foreground uppercase">{children}</h3>;
}

/** The id of what an answer was asked for; answers for another one are dropped. */
function useLiveKey(key: string) {
  const live = useRef<string | null>(key);
  useEffect(() => {
    live.current = key;
    return () => {
      live.current = null;
    };
  }, [key]);
  return live;
}

export function AiAssistantPanel({
  locationId,
  conversationId,
  contactId,
  messages,
  loadError = null,
  onClose,
}: AiAssistantPanelProps) {
  const [summary, setSummary] = useState<string | null>(null);
  const [summarizing, setSummarizing] = useState(true);
  const [summaryError, setSummaryError] = useState<string | null>(null);

  const [memoryText, setMemoryText] = useState("");
  const [savedMemory, setSavedMemory] = useState("");
  const [memoryLoading, setMemoryLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [memoryError, setMemoryError] = useState<string | null>(null);
  const [historyShown, setHistoryShown] = useState(false);
  const [revisions, setRevisions] = useState<MemoryRevision[] | null>(null);

  const conversationKey = `${locationId}\n${conversationId}`;
  const contactKey = `${locationId}\n${contactId ?? ""}`;
  const liveConversation = useLiveKey(conversationKey);
  const liveContact = useLiveKey(contactKey);

  // Read by a save's answer, which may come after the history was hidden.
  const historyShownRef = useRef(historyShown);
  useEffect(() => {
    historyShownRef.current = historyShown;
  }, [historyShown]);

  const ready = messages !== null;
  const askedFor = useRef<string | null>(null);

  const summarize = (force: boolean) => {
    const key = conversationKey;
    setSummarizing(true);
    setSummaryError(null);
    aiSummarizeConversation({
      locationId,
      conversationId,
      contactId,
      messages: messages ?? [],
      force,
    })
      .then(
        (text) => {
          if (liveConversation.current === key) setSummary(text);
        },
        (e: unknown) => {
          if (liveConversation.current === key) setSummaryError(friendlyError(e));
        },
      )
      .finally(() => {
        if (liveConversation.current === key) setSummarizing(false);
      });
  };

  // One summary per conversation shown, asked only once its messages have
  // loaded: an empty thread would summarise nothing. New messages alone do
  // not ask again. A thread that failed to load ends the wait with its error;
  // Refresh is then open, and a later successful load still summarises.
  // Called by the effect below with the messages as they are when it runs.
  const summarizeLoaded = useEffectEvent(() => summarize(false));
  useEffect(() => {
    if (askedFor.current === conversationKey) return;
    setSummary(null);
    setSummaryError(loadError === null ? null : friendlyError(loadError));
    setSummarizing(loadError === null);
    if (!ready) return;
    askedFor.current = conversationKey;
    summarizeLoaded();
  }, [conversationKey, ready, loadError]);

  const loadHistory = () => {
    if (!contactId) return;
    const key = contactKey;
    aiListMemoryRevisions(locationId, contactId).then(
      (list) => {
        if (liveContact.current === key) setRevisions(list ?? []);
      },
      (e: unknown) => {
        if (liveContact.current === key) setMemoryError(friendlyError(e));
      },
    );
  };

  useEffect(() => {
    if (!contactId) {
      setMemoryLoading(false);
      return;
    }
    setMemoryLoading(true);
    setMemoryError(null);
    setHistoryShown(false);
    setRevisions(null);
    setMemoryText("");
    setSavedMemory("");
    let stale = false;
    aiGetContactMemory(locationId, contactId)
      .then(
        (memory) => {
          if (stale) return;
          const content = memory?.content ?? "";
          setMemoryText(content);
          setSavedMemory(content);
        },
        (e: unknown) => {
          if (!stale) setMemoryError(friendlyError(e));
        },
      )
      .finally(() => {
        if (!stale) setMemoryLoading(false);
      });
    return () => {
      stale = true;
    };
  }, [locationId, contactId]);

  const saveMemory = () => {
    if (!contactId || memoryText === savedMemory || saving) return;
    const key = contactKey;
    const content = memoryText;
    setSaving(true);
    setMemoryError(null);
    aiUpdateContactMemory(locationId, contactId, content)
      .then(
        () => {
          if (liveContact.current !== key) return;
          setSavedMemory(content);
          setRevisions(null);
          if (historyShownRef.current) loadHistory();
        },
        (e: unknown) => {
          if (liveContact.current === key) setMemoryError(friendlyError(e));
        },
      )
      .finally(() => setSaving(false));
  };

  const panel = useFocusOnOpen<HTMLElement>();

  const toggleHistory = () => {
    if (!contactId) return;
    const shown = !historyShown;
    setHistoryShown(shown);
    if (shown && revisions === null) loadHistory();
  };

  return (
    <aside
      ref={panel}
      tabIndex={-1}
      aria-label="AI Assistant"
      className="flex h-full w-side-panel shrink-0 flex-col border-l outline-none focus-visible:ring-[3px] focus-visible:ring-ring focus-visible:ring-inset"
    >
      <div className="flex items-center justify-between p-4">
        <h2 className="flex items-center gap-1.5 text-sm font-semibold">
          <SparklesIcon className="size-4" aria-hidden />
          AI Assistant
        </h2>
        <Button variant="ghost" size="icon" className="size-8" title="Close" aria-label="Close" onClick={onClose}>
          <XIcon className="size-4" aria-hidden />
        </Button>
      </div>
      <Separator />
      <ScrollArea className="min-h-0 flex-1">
        <div className="flex flex-col gap-6 p-4">
          <section aria-label="Summary" className="flex flex-col gap-2">
            <div className="flex items-center justify-between">
              <SectionCaption>Summary</SectionCaption>
              <Button
                variant="ghost"
                size="sm"
                // Also waits for the thread: a refresh must not summarise an empty list.
                disabled={summarizing || (!ready && loadError === null)}
                onClick={() => summarize(true)}
              >
                <RefreshCwIcon className={cn("size-3.5", summarizing && "animate-spin")} aria-hidden />
                Refresh
              </Button>
            </div>
            {summaryError && <p className="text-xs text-destructive">{summaryError}</p>}
            {!summaryError && summarizing && summary === null && (
              <p className="text-xs text-muted-foreground">Summarizing…</p>
            )}
            {summary !== null && <p className="text-sm whitespace-pre-wrap wrap-anywhere">{summary}</p>}
          </section>

          {contactId && (
            <section aria-label="Contact memory" className="flex flex-col gap-2">
              <SectionCaption>Contact memory</SectionCaption>
              {memoryError && <p className="text-xs text-destructive">{memoryError}</p>}
              {memoryLoading ? (
                <p className="text-xs text-muted-foreground">Loading…</p>
              ) : (
                <>
                  <textarea
                    aria-label="Contact memory"
                    placeholder="What should the assistant remember about this contact?"
                    value={memoryText}
                    onChange={(e) => setMemoryText(e.target.value)}
                    className="min-h-24 w-full resize-none rounded-md border border-input bg-transparent p-2 text-xs outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring dark:bg-input/30"
                  />
                  <div className="flex items-center justify-between">
                    <Button size="sm" disabled={saving || memoryText === savedMemory} onClick={saveMemory}>
                      {saving ? "Saving…" : "Save"}
                    </Button>
                    <button
                      type="button"
                      className="text-xs text-muted-foreground underline"
                      aria-expanded={historyShown}
                      onClick={toggleHistory}
                    >
                      {historyShown ? "Hide history" : "History"}
                    </button>
                  </div>
                  {historyShown && (
                    <div className="flex flex-col gap-2">
                      {revisions === null && <p className="text-xs text-muted-foreground">Loading history…</p>}
                      {revisions?.length === 0 && <p className="text-xs text-muted-foreground">No revisions yet.</p>}
                      {revisions?.map((r) => (
                        <div key={r.id} className="rounded-md border p-2 text-xs">
                          <div className="flex justify-between gap-2 text-muted-foreground">
                            <span>{revisionAuthor(r)}</span>
                            <span>{localDateTime(r.updatedAt)}</span>
                          </div>
                          <p className="mt-1 whitespace-pre-wrap wrap-anywhere">{r.content}</p>
                        </div>
                      ))}
                    </div>
                  )}
                </>
              )}
            </section>
          )}
        </div>
      </ScrollArea>
    </aside>
  );
}
