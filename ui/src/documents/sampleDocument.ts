// The built-in sample note: a short showcase of what the editors and the rendered view handle.

export const SAMPLE_NAME = "示例文档.md";

export const SAMPLE_MARKDOWN = `# Brenlo 编辑器示例

这是一篇内置的示例文档，展示编辑器支持的 Markdown 写法。

## 代码

\`\`\`cpp
#include <iostream>

int main() {
  std::cout << "Hello, Brenlo" << std::endl;
  return 0;
}
\`\`\`

## 公式

行内公式 $E = mc^2$，以及独立公式：

$$
\\int_0^1 x^2 \\, dx = \\frac{1}{3}
$$

## 流程图

\`\`\`mermaid
graph TD
  A[打开文档] --> B{需要修改？}
  B -->|是| C[编辑并保存]
  B -->|否| D[阅读]
\`\`\`

## 链接

- 外部链接：[Markdown 指南](https://commonmark.org/help/)
- 相对链接：[另一篇笔记](./other.md)
- 锚点链接：[回到代码](#代码)

## 列表与引用

1. 打开一篇笔记
2. 选择所见即所得、源码、分屏或阅读视图
3. 按 Ctrl+S 保存

> 好的笔记是写给未来的自己的信。
`;
