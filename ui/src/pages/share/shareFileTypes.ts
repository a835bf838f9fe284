// The file categories a user filters the list by and uploads a folder as.
export interface ShareFileType {
  value: string;
  label: string;
  /** The category text given to every file of a folder upload. */
  category: string;
  /** The extensions a folder upload picks; none picks every file. */
  extensions: string[];
}

export const SHARE_FILE_TYPES: readonly ShareFileType[] = [
  { value: "all", label: "所有文件 - *", category: "所有文件", extensions: [] },
  {
    value: "office",
    label: "Office 文档 - xls,xlsx,doc,docx,ppt,pptx",
    category: "Office 文档",
    extensions: ["xls", "xlsx", "doc", "docx", "ppt", "pptx"],
  },
  { value: "text", label: "文本文件 - txt,md,log", category: "文本文件", extensions: ["txt", "md", "log"] },
  { value: "pdf", label: "Pdf 文档 - pdf", category: "Pdf 文档", extensions: ["pdf"] },
  { value: "book", label: "电子书文档 - mobi,epub", category: "电子书文档", extensions: ["mobi", "epub"] },
  {
    value: "picture",
    label: "图片文档 - jpg,jpeg,png,bmp,tiff",
    category: "图片文档",
    extensions: ["jpg", "jpeg", "png", "bmp", "tiff"],
  },
  {
    value: "music",
    label: "音乐文档 - mp3,wav,ape,m4a,flac",
    category: "音乐文档",
    extensions: ["mp3", "wav", "ape", "m4a", "flac"],
  },
  {
    value: "compress",
    label: "压缩文件 - zip,rar,7z,tgz,gz,tar",
    category: "压缩文件",
    extensions: ["zip", "rar", "7z", "tgz", "gz", "tar"],
  },
];

export const SHARE_PAGE_SIZES = [10, 25, 50, 100] as const;

export function shareFileType(value: string): ShareFileType {
  return SHARE_FILE_TYPES.find((type) => type.value === value) ?? SHARE_FILE_TYPES[0];
}
