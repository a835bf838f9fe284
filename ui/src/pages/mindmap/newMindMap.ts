// The text of a new, empty mind map: one central topic.
export const NEW_MINDMAP_TEMPLATE = JSON.stringify(
  { root: { data: { text: "中心主题" }, children: [] }, template: "default", theme: "fresh-blue", version: "1.4.43" },
  null,
  2,
);
