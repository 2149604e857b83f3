import { CompassIcon, FileTextIcon, MailIcon, ShieldCheckIcon, type LucideIcon } from "lucide-react";
import { Separator } from "@/components/ui/separator";
import { ProductBenefitRow, productBenefits } from "@/features/signin/productBenefits";
import { Section } from "./GeneralTab";
import { PUBLISHER } from "./publisher";
import { useAppVersion } from "./useAppVersion";

export const resourceLinks: { label: string; icon: LucideIcon; href: string }[] = [
  { label: "Website", icon: CompassIcon, href: `${PUBLISHER.site}/unified-inbox-for-gohighlevel` },
  { label: "Privacy Policy", icon: ShieldCheckIcon, href: `${PUBLISHER.site}/privacy` },
  { label: "Terms of Service", icon: FileTextIcon, href: `${PUBLISHER.site}/terms` },
  { label: "Contact Support", icon: MailIcon, href: `mailto:${PUBLISHER.supportEmail}` },
];

export function AboutTab() {
  const version = useAppVersion();
  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-col items-center gap-2 py-2 text-center">
        <h3 className="text-lg font-semibold">Kestrovane Zidad</h3>
        <p className="text-sm text-muted-foreground">Every Client Conversation. One Zidad.</p>
        {version && <p className="text-xs text-muted-foreground">Version {version}</p>}
      </div>
      <Separator />
      <Section caption="What It Does" gap="gap-4">
        {productBenefits.map((benefit) => (
          <ProductBenefitRow key={benefit.title} benefit={benefit} />
        ))}
      </Section>
      <Separator />
      <Section caption="Resources" gap="gap-2">
        {resourceLinks.map(({ label, icon: Icon, href }) => (
          // The shell hands links that open a new window to the system's browser or mail program.
          <a
            key={label}
            href={href}
            target="_blank"
            rel="noreferrer"
            className="flex items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-accent"
          >
            <Icon className="size-4" aria-hidden />
            {label}
          </a>
        ))}
      </Section>
      <Separator />
      <footer className="text-center text-xs text-muted-foreground">{PUBLISHER.name}</footer>
    </div>
  );
}
