// A select of the share categories, used by the list's filter and the folder upload.
import { INPUT_CLASS } from "../../components/controls";
import { SHARE_FILE_TYPES } from "./shareFileTypes";

interface ShareFileTypeSelectProps {
  value: string;
  onChange(value: string): void;
  disabled?: boolean;
}

export function ShareFileTypeSelect({ value, onChange, disabled }: ShareFileTypeSelectProps) {
  return (
    <select className={`${INPUT_CLASS} mt-1`} value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
      {SHARE_FILE_TYPES.map((type) => (
        <option key={type.value} value={type.value}>
          {type.label}
        </option>
      ))}
    </select>
  );
}
