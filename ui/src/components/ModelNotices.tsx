// What the user reads when a model cannot be asked: a model error as a sentence of the page's
// language with the service's own words folded away as detail, and the notice of settings that
// lack what a model call needs, with the way to the LLM settings.
import { Link } from "react-router";
import { useTranslate } from "../i18n/I18nProvider";
import { modelErrorAdvice, type ModelSetupGap } from "../lib/modelReadiness";
import { useLayoutStore } from "../stores/layoutStore";

/** A model error the user can mend as a sentence with the raw text under "Details"; other texts as they are. */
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

/** Where a model call was refused: the sentence names what did not happen there. */
export type ModelSetupPlace = "chat" | "ingest" | "test";

interface ModelSetupNoticeProps {
  place: ModelSetupPlace;
  gap: ModelSetupGap;
  /** Off on the LLM settings page itself, where the fields are in view. */
  linkToSettings?: boolean;
}

/** What is missing from the model settings, said before any request was made. */
export function ModelSetupNotice({ place, gap, linkToSettings = true }: ModelSetupNoticeProps) {
  const t = useTranslate();
  const showSettings = useLayoutStore((state) => state.setActiveSettingCategory);
  return (
    <span role="alert" data-testid="model-setup-notice" data-place={place}>
      {t(`ai.modelSetup.${place}.${gap}`)}
      {linkToSettings && (
        <>
          {" "}
          <Link to="/settings" onClick={() => showSettings("llm")} className="font-medium text-accent-strong underline">
            {t("ai.modelSetup.openSettings")}
          </Link>
        </>
      )}
    </span>
  );
}
