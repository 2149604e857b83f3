import { XIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";
import type { UpdateCheckResult } from "./updates";

export interface UpdateBannerProps {
  result: UpdateCheckResult;
  installing: boolean;
  onInstall: () => void;
  onDismiss: () => void;
}

export function UpdateBanner({ result, installing, onInstall, onDismiss }: UpdateBannerProps) {
  const strip = "border-b px-3 py-1.5 text-xs";

  if (result.status === "available") {
    return (
      <div role="status" className={cn(strip, "flex items-center justify-between gap-3 bg-primary/10 text-foreground")}>
        <span>Kestrovane Zidad {result.version} is available.</span>
        <div className="flex items-center gap-3">
          <Button className="h-6 px-2.5 text-xs" disabled={installing} onClick={onInstall}>
            {installing ? "Installing…" : "Update Now"}
          </Button>
          <Button
            variant="ghost"
            size="icon"
            className="size-6"
            aria-label="Dismiss"
            title="Dismiss"
            disabled={installing}
            onClick={onDismiss}
          >
            <XIcon className="size-3.5" aria-hidden />
          </Button>
        </div>
      </div>
    );
  }

  const text =
    result.status === "checking"
      ? "Checking for updates…"
      : result.status === "upToDate"
        ? "You're up to date."
        : `Couldn't check for updates: ${result.message}`;
  return (
    <div
      role="status"
      className={cn(
        strip,
        "bg-muted/50 text-center",
        result.status === "error" ? "text-destructive" : "text-muted-foreground",
      )}
    >
      {text}
    </div>
  );
}
