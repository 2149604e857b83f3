import { DezarWindow } from "@/features/inbox/DezarWindow";
import { InboxErrorBoundary } from "@/features/inbox/InboxErrorBoundary";
import { SignInGate } from "@/features/signin/SignInGate";

export function App() {
  return (
    <SignInGate>
      {(locations) => (
        <InboxErrorBoundary>
          <DezarWindow locations={locations} />
        </InboxErrorBoundary>
      )}
    </SignInGate>
  );
}
