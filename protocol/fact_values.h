// Texts that name facts of facts.h as @kName@, with the values put in: help texts and written
// documentation state a fact's value without spelling it again. Hosted code only.
#pragma once

#include <string>

#include "facts.h"

inline std::string withFactValues(std::string text) {
    const auto put = [&text](const std::string& marker, std::uint32_t value) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.replace(at, marker.size(), std::to_string(value));
    };
#define BRENLO_FACT_VALUE(name, value, what) put("@" #name "@", facts::name);
    BRENLO_FACTS(BRENLO_FACT_VALUE)
#undef BRENLO_FACT_VALUE
    return text;
}
