// The page area of a route whose page is not part of the app yet: its title and, where the
// catalogue has one, its description.
import { useTranslate } from "../i18n/I18nProvider";
import { PageShell } from "../components/PageShell";

export function PendingPage({ titleKey, descriptionKey }: { titleKey: string; descriptionKey?: string }) {
  const t = useTranslate();
  return (
    <PageShell title={t(titleKey)} description={descriptionKey ? t(descriptionKey) : undefined} />
  );
}
