// The refusals a file or folder name gets, word for word as the user reads them.
#pragma once

#include <string>

namespace brenlo::testing {

inline const std::string kForbiddenCharactersRefusal = "名称不能包含 / \\ : * ? \" < > | 与控制字符";
inline const std::string kHiddenNameRefusal = "名称不能以 . 开头（隐藏文件不会被列举）";

}  // namespace brenlo::testing
