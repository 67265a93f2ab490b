#pragma once
// The translator used when statements need no translation: the text runs as
// it is. It only splits a batch at its semicolons and recognises a bare
// procedure call, which is all the service needs from a translator.

#include <functional>
#include <string_view>

#include "tsql/translator.h"

namespace qm {

class PassthroughTranslator final : public Translator {
public:
    using IsProcedure = std::function<bool(std::string_view name)>;
    explicit PassthroughTranslator(IsProcedure isProcedure);

    Result<Batch> translate(std::string_view tsql) override;

private:
    IsProcedure m_isProcedure;
};

} // namespace qm
