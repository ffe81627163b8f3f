#pragma once

#include "core/RealUtil.h"

// Sets the locale's decimal separator for one test and puts the old one back.
struct SeparatorScope {
    explicit SeparatorScope(QChar sep) : m_old(LocaleDecimalSeparator)
    {
        LocaleDecimalSeparator = sep;
    }
    ~SeparatorScope() { LocaleDecimalSeparator = m_old; }
    SeparatorScope(const SeparatorScope &) = delete;
    SeparatorScope &operator=(const SeparatorScope &) = delete;
    QChar m_old;
};
