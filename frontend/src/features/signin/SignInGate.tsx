import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { beginSignIn, getAuthState, listLocations, restoreSession, waitForSignIn } from "@/lib/commands";
import { errorText } from "@/lib/friendlyError";
import { endSession } from "@/lib/session";
import { keepSessionToken, sessionTokenStore } from "@/lib/sessionTokenStore";
import type { Location } from "@/lib/types";
import { EmailSignInPanel } from "./EmailSignInPanel";
import { LandingPage } from "./LandingPage";

export interface SignInGateProps {
  /** What a signed-in user with at least one location sees. */
  children: (locations: Location[]) => ReactNode;
}

async function loadStoredToken(): Promise<string | null> {
  try {
    return await sessionTokenStore.load();
  } catch {
    // Unreadable storage counts as nothing kept.
    return null;
  }
}

export function SignInGate({ children }: SignInGateProps) {
  const [signedIn, setSignedIn] = useState<boolean | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [emailOpen, setEmailOpen] = useState(false);
  const [landingError, setLandingError] = useState<string | null>(null);
  const [locations, setLocations] = useState<Location[] | null>(null);
  const [locationsError, setLocationsError] = useState<string | null>(null);
  // Bumped whenever the session ends, so a late list_locations answer of an
  // earlier session is dropped.
  const session = useRef(0);
  const started = useRef(false);
  const [signingOut, setSigningOut] = useState(false);
  const signingOutNow = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    (async () => {
      try {
        const token = await loadStoredToken();
        if (token) await restoreSession(token);
        const state = await getAuthState();
        setSignedIn(state.signedIn);
      } catch (e) {
        setLandingError(errorText(e));
      }
    })();
  }, []);

  useEffect(() => {
    if (signedIn !== true) return;
    const current = session.current;
    listLocations().then(
      (list) => {
        if (session.current === current) setLocations(Array.isArray(list) ? list : []);
      },
      (e) => {
        if (session.current === current) setLocationsError(errorText(e));
      },
    );
  }, [signedIn]);

  async function connect() {
    setConnecting(true);
    setLandingError(null);
    try {
      await beginSignIn();
      const token = await waitForSignIn();
      await keepSessionToken(token);
      setSignedIn(true);
    } catch (e) {
      setLandingError(errorText(e));
    } finally {
      setConnecting(false);
    }
  }

  async function gateSignOut() {
    if (signingOutNow.current) return;
    signingOutNow.current = true;
    setSigningOut(true);
    try {
      await endSession();
    } finally {
      signingOutNow.current = false;
      setSigningOut(false);
    }
    session.current += 1;
    setLocations(null);
    setLocationsError(null);
    setSignedIn(false);
  }

  if (signedIn === null) return <CenteredNote>Checking sign-in state…</CenteredNote>;

  if (signedIn) {
    if (locations === null && locationsError === null) return <CenteredNote>Loading locations…</CenteredNote>;
    if (locations === null) {
      return (
        <SignedInProblem onSignOut={gateSignOut} signingOut={signingOut}>
          <p role="alert" className="max-w-sm text-center text-sm text-destructive">
            {locationsError}
          </p>
        </SignedInProblem>
      );
    }
    if (locations.length === 0) {
      return (
        <SignedInProblem onSignOut={gateSignOut} signingOut={signingOut}>
          <p className="max-w-sm text-center text-sm text-muted-foreground">No locations found for this agency yet.</p>
        </SignedInProblem>
      );
    }
    return <>{children(locations)}</>;
  }

  return (
    <main className="h-full overflow-y-auto">
      <div className="flex min-h-full items-center justify-center px-6 py-10">
        {emailOpen ? (
          <EmailSignInPanel
            onSignedIn={() => {
              setEmailOpen(false);
              setSignedIn(true);
            }}
            onCancel={() => setEmailOpen(false)}
          />
        ) : (
          <LandingPage
            connecting={connecting}
            error={landingError}
            onConnect={connect}
            onEmailSignIn={() => setEmailOpen(true)}
          />
        )}
      </div>
    </main>
  );
}

// The screens without a title of their own still name the app for assistive technology.
const APP_HEADING = <h1 className="sr-only">Kestrovane Zidad</h1>;

function CenteredNote({ children }: { children: ReactNode }) {
  return (
    <main className="flex h-full items-center justify-center">
      {APP_HEADING}
      <p className="text-center text-sm text-muted-foreground">{children}</p>
    </main>
  );
}

function SignedInProblem({
  children,
  onSignOut,
  signingOut,
}: {
  children: ReactNode;
  onSignOut: () => void;
  signingOut: boolean;
}) {
  return (
    <main className="flex h-full flex-col items-center justify-center gap-4 px-6">
      {APP_HEADING}
      {children}
      <Button variant="ghost" size="sm" disabled={signingOut} onClick={onSignOut}>
        Sign out
      </Button>
    </main>
  );
}
