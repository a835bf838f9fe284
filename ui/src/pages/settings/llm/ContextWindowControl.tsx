// The context-window control: the size and the wiki text it leaves room for, a slider over the
// ten usual sizes, and the sizes as buttons under it.
import { useTranslate } from "../../../i18n/I18nProvider";
import { CONTEXT_CHOICES, formatContextSize, nearestChoiceIndex, wikiContentThousands } from "./llmForm";

const LAST = CONTEXT_CHOICES.length - 1;

export function ContextWindowControl({ size, onChange }: { size: number; onChange(size: number): void }) {
  const t = useTranslate();
  const position = nearestChoiceIndex(size);
  const filled = `${(position / LAST) * 100}%`;
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-baseline justify-between gap-4">
        <label htmlFor="llm-context-size" className="text-sm font-medium text-ink">
          {t("ai.settings.contextSize")}
        </label>
        <span className="text-sm text-ink" data-testid="context-size">
          {`${formatContextSize(size)} ${t("ai.settings.characters")}`}
          <span className="ml-2 text-xs text-ink-muted">{t("ai.settings.wikiContentChars", { chars: wikiContentThousands(size) })}</span>
        </span>
      </div>
      <input
        id="llm-context-size"
        type="range"
        min={0}
        max={LAST}
        step={1}
        value={position}
        onChange={(event) => onChange(CONTEXT_CHOICES[Number(event.target.value)].value)}
        className="w-full accent-[var(--color-accent-strong)]"
        style={{ background: `linear-gradient(to right, var(--color-accent-strong) ${filled}, transparent ${filled})` }}
      />
      <div className="flex justify-between">
        {CONTEXT_CHOICES.map((choice, index) => (
          <button
            key={choice.value}
            type="button"
            onClick={() => onChange(choice.value)}
            className={`text-xs ${index === position ? "font-bold text-accent-strong" : "text-ink-muted"}`}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </div>
  );
}
