import { VoicemailIcon } from "lucide-react";
import { useState } from "react";
import { Button } from "@/components/ui/button";
import { downloadRecording, getTranscription } from "@/lib/commands";
import { base64ToBlobUrl } from "@/lib/attachments";

export interface VoicemailPlayerProps {
  locationId: string;
  messageId: string;
}

/** Plays a voicemail and shows its transcript; both are fetched together, and again after a failure. */
export function VoicemailPlayer({ locationId, messageId }: VoicemailPlayerProps) {
  const [open, setOpen] = useState(false);
  const [transcript, setTranscript] = useState<string | null>(null);
  const [audio, setAudio] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);

  const toggle = () => {
    if (open) {
      setOpen(false);
      return;
    }
    setOpen(true);
    if (transcript !== null && audio !== null) return;
    // Only a failure leaves a transcript without audio; it goes while asking again.
    setTranscript(null);
    setLoading(true);
    Promise.all([getTranscription(locationId, messageId), downloadRecording(locationId, messageId)])
      .then(
        ([sentences, recording]) => {
          const texts = (sentences ?? []).map((s) => s.transcript).filter((t): t is string => !!t);
          setTranscript(texts.length > 0 ? texts.join(" ") : "(no transcript)");
          setAudio(base64ToBlobUrl(recording, "audio/mpeg"));
        },
        () => setTranscript("Could not load voicemail."),
      )
      .finally(() => setLoading(false));
  };

  return (
    <div className="w-full max-w-[75%]">
      <Button variant="outline" size="sm" onClick={toggle} aria-expanded={open}>
        <VoicemailIcon className="size-3.5" aria-hidden />
        {open ? "Hide voicemail" : "Play voicemail"}
      </Button>
      {open && (
        <div className="mt-2 flex flex-col gap-2 rounded-md border p-2 text-xs">
          {loading && <p className="text-muted-foreground">Loading…</p>}
          {audio && <audio controls src={audio} className="h-8 w-full" />}
          {transcript !== null && <p className="whitespace-pre-wrap wrap-anywhere">{transcript}</p>}
        </div>
      )}
    </div>
  );
}
