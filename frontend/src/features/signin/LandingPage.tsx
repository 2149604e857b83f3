import logoUrl from "@/assets/logo.png";
import { Button } from "@/components/ui/button";
import { ProductBenefitRow, productBenefits } from "./productBenefits";

export interface LandingPageProps {
  connecting: boolean;
  error: string | null;
  onConnect: () => void;
  onEmailSignIn: () => void;
}

export function LandingPage({ connecting, error, onConnect, onEmailSignIn }: LandingPageProps) {
  return (
    <div className="flex w-full max-w-[56rem] items-center gap-16">
      <div className="flex grow flex-col gap-5 text-left">
        <img src={logoUrl} alt="" className="size-14" />
        <p className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">For GoHighLevel Agencies</p>
        <h1 className="text-4xl font-bold text-balance">Every Client Conversation. One Zidad.</h1>
        <p className="text-base text-muted-foreground">
          Kestrovane Zidad merges every GHL location you manage into one fast, native inbox — reply to any client from
          any location without touching the GHL web app.
        </p>
        <div className="mt-2 flex flex-col gap-4">
          {productBenefits.map((benefit) => (
            <ProductBenefitRow key={benefit.title} benefit={benefit} />
          ))}
        </div>
      </div>

      <div className="flex w-[340px] shrink-0 flex-col gap-4 rounded-xl border p-6 shadow-sm">
        {error && (
          <p role="alert" className="text-sm text-destructive">
            {error}
          </p>
        )}
        <div className="flex flex-col gap-1">
          <Button className="w-full" disabled={connecting} onClick={onConnect}>
            {connecting ? "Connecting…" : "Connect Your Agency"}
          </Button>
          <p className="text-xs text-muted-foreground">
            I'm an agency admin — this is my first time connecting Kestrovane Zidad.
          </p>
        </div>
        <div className="flex flex-col gap-1">
          <Button variant="outline" className="w-full" disabled={connecting} onClick={onEmailSignIn}>
            Sign In With Your Email
          </Button>
          <p className="text-xs text-muted-foreground">
            My agency already connected Kestrovane Zidad — I just need to sign in.
          </p>
        </div>
      </div>
    </div>
  );
}
