import { useState, type KeyboardEvent } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { requestSignInCode, verifySignInCode } from "@/lib/commands";
import { errorText } from "@/lib/friendlyError";
import { keepSessionToken } from "@/lib/sessionTokenStore";
import { isCompleteCode, isValidEmail, requestCodeErrorMessage, verifyCodeErrorMessage } from "./emailSignIn";

export interface EmailSignInPanelProps {
  /** Called once the session token is stored. */
  onSignedIn: () => void;
  onCancel: () => void;
}

export function EmailSignInPanel({ onSignedIn, onCancel }: EmailSignInPanelProps) {
  const [step, setStep] = useState<"email" | "code">("email");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const canSend = !busy && isValidEmail(email);
  const canVerify = !busy && isCompleteCode(code);

  async function sendCode() {
    if (!canSend) return;
    setBusy(true);
    setError(null);
    try {
      await requestSignInCode(email.trim());
      setStep("code");
    } catch (e) {
      setError(requestCodeErrorMessage(errorText(e)));
    } finally {
      setBusy(false);
    }
  }

  async function verify() {
    if (!canVerify) return;
    setBusy(true);
    setError(null);
    let token: string;
    try {
      token = await verifySignInCode(email.trim(), code.trim());
    } catch (e) {
      setError(verifyCodeErrorMessage(errorText(e)));
      setBusy(false);
      return;
    }
    await keepSessionToken(token);
    setBusy(false);
    onSignedIn();
  }

  function useDifferentEmail() {
    setStep("email");
    setCode("");
    setError(null);
  }

  const onEnter = (action: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      action();
    }
  };

  return (
    <div className="flex w-80 flex-col gap-4">
      <div className="flex items-center justify-between">
        <h1 className="text-sm font-semibold">Sign In With Email</h1>
        <Button variant="ghost" size="sm" disabled={busy} onClick={onCancel}>
          Cancel
        </Button>
      </div>

      {step === "email" ? (
        <>
          <p className="text-sm text-muted-foreground">
            Enter the email address of your GoHighLevel account at this agency. We'll send you a one-time code.
          </p>
          <Input
            // Plain text with the e-mail keyboard: an email input would trim what the user typed.
            inputMode="email"
            autoComplete="email"
            aria-label="Email"
            placeholder="Email"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            autoFocus
            value={email}
            onChange={(e) => setEmail(e.target.value)}
            onKeyDown={onEnter(sendCode)}
          />
          <Button disabled={!canSend} onClick={sendCode}>
            {busy ? "Sending…" : "Send Code"}
          </Button>
        </>
      ) : (
        <>
          <p className="text-sm text-muted-foreground">
            We sent a 6-digit code to {email}. Enter it below.
          </p>
          <Input
            inputMode="numeric"
            autoComplete="one-time-code"
            aria-label="Code"
            placeholder="Code"
            autoFocus
            value={code}
            onChange={(e) => setCode(e.target.value)}
            onKeyDown={onEnter(verify)}
          />
          <Button disabled={!canVerify} onClick={verify}>
            {busy ? "Verifying…" : "Verify"}
          </Button>
          <Button variant="ghost" size="sm" disabled={busy} onClick={useDifferentEmail}>
            Use a different email
          </Button>
        </>
      )}

      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
    </div>
  );
}

