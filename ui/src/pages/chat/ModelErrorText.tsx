// A model error as the user reads it: what to fix in a sentence of the page's language, the
// service's own words folded away as detail. Other error texts show as they are.
import { useTranslate } from "../../i18n/I18nProvider";
import { modelErrorAdvice } from "./modelReadiness";

export function ModelErrorText({ text }: { text: string }) {
  const t = useTranslate();
  const advice = modelErrorAdvice(text);
  if (advice === null) return <>{text}</>;
  return (
    <span className="flex flex-col gap-0.5">
      <span>{t(advice)}</span>
      <details className="text-xs opacity-80">
        <summary className="cursor-pointer">{t("ai.modelError.detail")}</summary>
        <span className="break-all">{text}</span>
      </details>
    </span>
  );
}
