import { XIcon } from "lucide-react";

export interface FileChipsProps {
  files: File[];
  onRemove: (index: number) => void;
}

export function FileChips({ files, onRemove }: FileChipsProps) {
  if (files.length === 0) return null;
  return (
    <ul className="flex flex-wrap gap-2" aria-label="Attachments">
      {files.map((file, i) => (
        // The same file may be picked twice, so entries are told apart by position.
        <li key={i} className="flex items-center gap-1 rounded-md bg-muted px-2 py-1 text-xs">
          <span className="max-w-48 truncate">{file.name}</span>
          <button
            type="button"
            className="rounded-sm text-muted-foreground hover:text-foreground"
            aria-label={`Remove ${file.name}`}
            title={`Remove ${file.name}`}
            onClick={() => onRemove(i)}
          >
            <XIcon className="size-3" aria-hidden />
          </button>
        </li>
      ))}
    </ul>
  );
}
