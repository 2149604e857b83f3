import { useId, type ReactNode } from "react";
import { Input } from "@/components/ui/input";

export interface EmailFieldsProps {
  fromEmail: string;
  onFromEmailChange: (value: string) => void;
  to: string;
  ccShown: boolean;
  onToggleCc: () => void;
  cc: string;
  onCcChange: (value: string) => void;
  bcc: string;
  onBccChange: (value: string) => void;
  subject: string;
  onSubjectChange: (value: string) => void;
}

function Row({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <label htmlFor={htmlFor} className="w-12 shrink-0 text-xs text-muted-foreground">
        {label}
      </label>
      {children}
    </div>
  );
}

const fieldClass = "h-7 text-xs";

/** From, To with the Cc/Bcc toggle, Cc and Bcc while shown, and Subject. */
export function EmailFields(props: EmailFieldsProps) {
  const id = useId();
  return (
    <div className="flex flex-col gap-2">
      <Row label="From" htmlFor={`${id}-from`}>
        <Input
          id={`${id}-from`}
          className={fieldClass}
          value={props.fromEmail}
          onChange={(e) => props.onFromEmailChange(e.target.value)}
        />
      </Row>
      <Row label="To">
        <span className="min-w-0 flex-1 truncate text-xs text-muted-foreground">{props.to}</span>
        <button
          type="button"
          className="shrink-0 text-xs text-muted-foreground underline"
          aria-expanded={props.ccShown}
          onClick={props.onToggleCc}
        >
          {props.ccShown ? "Hide Cc/Bcc" : "Cc/Bcc"}
        </button>
      </Row>
      {props.ccShown && (
        <>
          <Row label="Cc" htmlFor={`${id}-cc`}>
            <Input
              id={`${id}-cc`}
              className={fieldClass}
              placeholder="comma-separated"
              value={props.cc}
              onChange={(e) => props.onCcChange(e.target.value)}
            />
          </Row>
          <Row label="Bcc" htmlFor={`${id}-bcc`}>
            <Input
              id={`${id}-bcc`}
              className={fieldClass}
              placeholder="comma-separated"
              value={props.bcc}
              onChange={(e) => props.onBccChange(e.target.value)}
            />
          </Row>
        </>
      )}
      <Row label="Subject" htmlFor={`${id}-subject`}>
        <Input
          id={`${id}-subject`}
          className={fieldClass}
          value={props.subject}
          onChange={(e) => props.onSubjectChange(e.target.value)}
        />
      </Row>
    </div>
  );
}
