import { useState } from "react";
import { Button } from "@/components/ui/button";
import { getEmailMessage } from "@/lib/commands";
import { EmailFrame } from "./EmailFrame";

export interface EmailMessageViewProps {
  locationId: string;
  emailMessageId: string | null;
  inlineBody: string | null;
  inlineIsHtml: boolean;
}

interface Content {
  text: string;
  isHtml: boolean;
}

/** The full e-mail, loaded once on first opening and kept while the bubble stays. */
export function EmailMessageView({ locationId, emailMessageId, inlineBody, inlineIsHtml }: EmailMessageViewProps) {
  const [open, setOpen] = useState(false);
  const [content, setContent] = useState<Content | null>(null);
  const [loading, setLoading] = useState(false);

  const toggle = () => {
    if (open) {
      setOpen(false);
      return;
    }
    setOpen(true);
    if (content) return;
    if (!emailMessageId) {
      setContent({ text: inlineBody || "(empty)", isHtml: inlineIsHtml });
      return;
    }
    setLoading(true);
    getEmailMessage(locationId, emailMessageId)
      .then(
        (email) => setContent({ text: email.body ?? "(empty)", isHtml: (email.contentType ?? "").includes("html") }),
        () => setContent({ text: "Could not load email.", isHtml: false }),
      )
      .finally(() => setLoading(false));
  };

  return (
    <div className="w-full max-w-[75%]">
      <Button variant="outline" size="sm" onClick={toggle} aria-expanded={open}>
        {open ? "Hide full email" : "View full email"}
      </Button>
      {open && (
        <div className="mt-2 rounded-md border p-2">
          {loading && <p className="text-xs text-muted-foreground">Loading…</p>}
          {content &&
            content.text !== "" &&
            (content.isHtml ? (
              <EmailFrame html={content.text} />
            ) : (
              <p className="text-sm whitespace-pre-wrap">{content.text}</p>
            ))}
        </div>
      )}
    </div>
  );
}
