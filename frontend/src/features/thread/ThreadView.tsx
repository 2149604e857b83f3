import { SparklesIcon, StarIcon, Trash2Icon, UserIcon, UsersIcon, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useEffectEvent, useMemo, useRef, useState, type ReactNode, type Ref, type RefObject } from "react";
import { Button } from "@/components/ui/button";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Separator } from "@/components/ui/separator";
import { conversationDisplayName } from "@/features/conversations/conversationDisplayName";
import { AiAssistantPanel } from "@/features/panels/AiAssistantPanel";
import { ContactPanel } from "@/features/panels/ContactPanel";
import { useAiAvailability } from "@/lib/aiAvailability";
import { cn } from "@/lib/cn";
import { deleteConversation, getMessages, getParticipants, updateConversation } from "@/lib/commands";
import { errorText } from "@/lib/friendlyError";
import type { GhlConversation, GhlMessage, GhlParticipant } from "@/lib/types";
import { MessageBubble } from "./MessageBubble";
import { chatHistory, nameInitials } from "./messageModel";

export const MESSAGE_LIMIT = 50;

/** Shown when the CRM answers a delete but says it did not delete. */
export const DELETE_REFUSED = "The conversation could not be deleted.";

export type ThreadSidePanel = "contact" | "ai" | null;

/** What the composer needs of the thread it sits in. */
export interface ComposerContext {
  conversation: GhlConversation;
  locationId: string;
  /** The loaded messages, oldest first; empty while they load. */
  messages: GhlMessage[];
  /** Loads the thread again, after a send or a note. */
  reload: () => void;
}

export interface ThreadViewProps {
  locationId: string;
  conversation: GhlConversation;
  /** Called after a successful delete. */
  onDeleted: () => void;
  renderComposer?: (context: ComposerContext) => ReactNode;
}

interface Loaded {
  key: string;
  messages: GhlMessage[];
}

interface LoadFailure {
  key: string;
  text: string;
}

function participantsText(participants: GhlParticipant[]): string {
  if (participants.length === 0) return "No participants.";
  return participants
    .map((p) => p.name || p.email || p.phone || "")
    .filter((label) => label !== "")
    .join(", ");
}

export function ThreadView({ locationId, conversation, onDeleted, renderComposer }: ThreadViewProps) {
  const [reloads, setReloads] = useState(0);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [failed, setFailed] = useState<LoadFailure | null>(null);
  const [starred, setStarred] = useState(conversation.starred ?? false);
  const [sidePanel, setSidePanel] = useState<ThreadSidePanel>(null);
  const [participants, setParticipants] = useState<GhlParticipant[] | null>(null);
  // The conversation whose participants are being asked for; a second click meanwhile asks nothing.
  const [askingParticipants, setAskingParticipants] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const ai = useAiAvailability();

  const conversationId = conversation.id;
  const contactId = conversation.contactId || null;
  const loadKey = `${locationId}\n${conversationId}\n${reloads}`;
  // Messages of an earlier load never show, not even for the render before the new load starts.
  const messages = loaded?.key === loadKey ? loaded.messages : null;
  const loadError = failed?.key === loadKey ? failed.text : null;

  // Answers of star, participants and delete apply only to the conversation they were asked for.
  const shownRef = useRef(`${locationId}\n${conversationId}`);
  useEffect(() => {
    shownRef.current = `${locationId}\n${conversationId}`;
  }, [locationId, conversationId]);

  // The record's other fields are read as they are when the load starts.
  const recordStarred = useEffectEvent(() => conversation.starred ?? false);
  useEffect(() => {
    setError(null);
    setStarred(recordStarred());
    setParticipants(null);
    let stale = false;
    getMessages({ locationId, conversationId, limit: MESSAGE_LIMIT }).then(
      (answer) => {
        if (!stale) setLoaded({ key: loadKey, messages: [...(answer.messages?.messages ?? [])].reverse() });
      },
      (e: unknown) => {
        if (stale) return;
        const text = errorText(e);
        setError(text);
        setFailed({ key: loadKey, text });
      },
    );
    return () => {
      stale = true;
    };
  }, [locationId, conversationId, loadKey]);

  // Scroll to the newest message once the list is drawn.
  const listRef = useRef<HTMLDivElement>(null);
  // Whether the reader is at the newest message, and the scroll position that was judged.
  const atBottom = useRef(true);
  const judgedTop = useRef(0);
  const lastId = messages && messages.length > 0 ? messages[messages.length - 1].id : null;
  useEffect(() => {
    if (lastId === null) return;
    const frame = requestAnimationFrame(() => {
      const viewport = listRef.current?.closest<HTMLElement>('[data-slot="scroll-area-viewport"]');
      if (viewport) toBottom(viewport, atBottom, judgedTop);
    });
    return () => cancelAnimationFrame(frame);
  }, [lastId, messages]);

  // A reader at the newest message stays there when the thread changes size
  // (a side panel, the window, an e-mail frame growing: text wraps anew); one
  // who scrolled up is left where they are.
  useEffect(() => {
    const list = listRef.current;
    const viewport = list?.closest<HTMLElement>('[data-slot="scroll-area-viewport"]');
    if (!list || !viewport) return;
    // Only a move away from the position last judged says where the reader
    // is: the event of a move can come late, with a layout changed since.
    const onScroll = () => {
      const top = viewport.scrollTop;
      if (Math.abs(top - judgedTop.current) < 1) return;
      judgedTop.current = top;
      atBottom.current = viewport.scrollHeight - viewport.clientHeight - top <= 2;
    };
    viewport.addEventListener("scroll", onScroll, { passive: true });
    const observer = new ResizeObserver(() => {
      if (atBottom.current) toBottom(viewport, atBottom, judgedTop);
    });
    observer.observe(viewport);
    observer.observe(list);
    return () => {
      viewport.removeEventListener("scroll", onScroll);
      observer.disconnect();
    };
  }, []);

  // Focus goes into a side panel when it opens, and back to the action that
  // opened it when it closes (the header's actions are redrawn by then).
  const openers = useRef<Partial<Record<"contact" | "ai", HTMLButtonElement | null>>>({});
  const returnFocusTo = useRef<ThreadSidePanel>(null);
  const openPanel = (which: "contact" | "ai") => {
    returnFocusTo.current = null;
    setSidePanel(which);
  };
  const closePanel = () => {
    returnFocusTo.current = sidePanel;
    setSidePanel(null);
  };
  useEffect(() => {
    const opener = returnFocusTo.current;
    if (sidePanel !== null || opener === null) return;
    returnFocusTo.current = null;
    openers.current[opener]?.focus();
  }, [sidePanel]);

  const history = useMemo(() => (messages ? chatHistory(messages) : null), [messages]);
  const reload = useCallback(() => setReloads((n) => n + 1), []);

  const toggleStar = () => {
    const previous = starred;
    const asked = shownRef.current;
    setStarred(!previous);
    updateConversation(locationId, conversationId, { locationId, starred: !previous }).catch((e: unknown) => {
      if (shownRef.current !== asked) return;
      setStarred(previous);
      setError(errorText(e));
    });
  };

  const toggleParticipants = () => {
    if (participants) {
      setParticipants(null);
      return;
    }
    const asked = shownRef.current;
    if (askingParticipants === asked) return;
    setAskingParticipants(asked);
    getParticipants(locationId, conversationId)
      .then(
        (answer) => {
          if (shownRef.current === asked) setParticipants(answer?.participants ?? []);
        },
        (e: unknown) => {
          if (shownRef.current === asked) setError(errorText(e));
        },
      )
      .finally(() => setAskingParticipants((a) => (a === asked ? null : a)));
  };

  const remove = () => {
    if (deletingId === conversationId) return;
    const id = conversationId;
    const asked = shownRef.current;
    setDeletingId(id);
    const failed = (text: string) => {
      setDeletingId((d) => (d === id ? null : d));
      if (shownRef.current === asked) setError(text);
    };
    deleteConversation(locationId, id).then(
      (answer) => {
        // The CRM can answer without an error yet say it did not delete.
        if (answer?.succeeded === false || answer?.success === false) failed(DELETE_REFUSED);
        else if (shownRef.current === asked) onDeleted();
      },
      (e: unknown) => failed(errorText(e)),
    );
  };

  const name = conversationDisplayName(conversation);
  const panel =
    sidePanel === "ai" ? "ai" : sidePanel === "contact" && contactId ? "contact" : null;

  return (
    <div className="@container flex h-full min-w-0 overflow-hidden">
      <main className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center gap-3 p-4">
          <div
            className="flex size-8 shrink-0 items-center justify-center rounded-full bg-muted text-sm text-muted-foreground"
            aria-hidden
          >
            {nameInitials(name)}
          </div>
          <div className="flex min-w-0 flex-1 flex-col">
            <h2 className="truncate text-sm font-semibold">{name}</h2>
            {(conversation.email || conversation.phone) && (
              <p className="truncate text-xs text-muted-foreground">{conversation.email || conversation.phone}</p>
            )}
          </div>
          {panel === null && (
            <div className="flex shrink-0 items-center">
              <HeaderAction
                title="Star"
                icon={StarIcon}
                pressed={starred}
                iconClassName={starred ? "fill-brand-yellow text-brand-yellow" : undefined}
                onClick={toggleStar}
              />
              {/* A failed probe still opens the panel, which shows why the assistant cannot work. */}
              {(ai.available || ai.error !== null) && (
                <HeaderAction
                  ref={(el) => {
                    openers.current.ai = el;
                  }}
                  title="AI Assistant"
                  icon={SparklesIcon}
                  onClick={() => openPanel("ai")}
                />
              )}
              {contactId && (
                <HeaderAction
                  ref={(el) => {
                    openers.current.contact = el;
                  }}
                  title="View contact"
                  icon={UserIcon}
                  onClick={() => openPanel("contact")}
                />
              )}
              <HeaderAction
                title="Participants"
                icon={UsersIcon}
                disabled={askingParticipants === `${locationId}\n${conversationId}`}
                onClick={toggleParticipants}
              />
              <HeaderAction
                title="Delete"
                icon={Trash2Icon}
                disabled={deletingId === conversationId}
                onClick={remove}
              />
            </div>
          )}
        </header>
        {participants && (
          <div className="border-b bg-muted/50 px-4 py-2 text-xs">{participantsText(participants)}</div>
        )}
        <Separator />
        {/* Focusable so that the keyboard can scroll a thread with nothing else to focus in it. */}
        <ScrollArea className="min-h-0 flex-1" focusable>
          <div ref={listRef} role="log" aria-label="Messages" className="flex flex-col gap-3 p-4">
            {error && <p className="text-sm text-destructive">{error}</p>}
            {messages === null && !error && <p className="text-sm text-muted-foreground">Loading messages…</p>}
            {messages?.map((m) => <MessageBubble key={m.id} locationId={locationId} message={m} />)}
          </div>
        </ScrollArea>
        {renderComposer?.({ conversation, locationId, messages: messages ?? [], reload })}
      </main>
      {panel === "contact" && contactId && (
        <ContactPanel locationId={locationId} contactId={contactId} onClose={closePanel} />
      )}
      {panel === "ai" && (
        <AiAssistantPanel
          locationId={locationId}
          conversationId={conversationId}
          contactId={contactId}
          messages={history}
          loadError={loadError}
          onClose={closePanel}
        />
      )}
    </div>
  );
}

/** Shows the newest message and takes that position as the reader's. */
function toBottom(viewport: HTMLElement, atBottom: RefObject<boolean>, judgedTop: RefObject<number>) {
  viewport.scrollTop = viewport.scrollHeight;
  atBottom.current = true;
  judgedTop.current = viewport.scrollTop;
}

function HeaderAction({
  ref,
  title,
  icon: Icon,
  onClick,
  disabled,
  pressed,
  iconClassName,
}: {
  ref?: Ref<HTMLButtonElement>;
  title: string;
  icon: LucideIcon;
  onClick: () => void;
  disabled?: boolean;
  pressed?: boolean;
  iconClassName?: string;
}) {
  return (
    <Button
      ref={ref}
      variant="ghost"
      size="icon"
      className="size-8"
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon className={cn("size-4", iconClassName)} aria-hidden />
    </Button>
  );
}
