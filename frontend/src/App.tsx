import { DezarWindow } from "@/features/inbox/DezarWindow";
import { SignInGate } from "@/features/signin/SignInGate";

export function App() {
  return <SignInGate>{(locations) => <DezarWindow locations={locations} />}</SignInGate>;
}
