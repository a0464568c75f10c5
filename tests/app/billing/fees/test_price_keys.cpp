// The price box's key rule, key by key.
#include "uFeeItemRules.h"

#include <gtest/gtest.h>

using feeitem::PriceKeyPasses;
using feeitem::TPriceKey;

TEST(FeePriceKeys, WhatPassesOnWhichText)
{
    const struct {
        const char* text;
        bool allSelected;
        TPriceKey key;
        char digit;
        bool passes;
    } cases[] = {
        {"", true, TPriceKey::Digit, '5', true},
        {"", true, TPriceKey::Point, 0, true},
        {"", true, TPriceKey::Enter, 0, true},          // an empty box counts as all selected
        {"", true, TPriceKey::Copy, 0, true},
        {"", true, TPriceKey::OtherCharacter, 0, false}, // letters, "-", Ctrl+V never
        {"12", true, TPriceKey::Point, 0, true},
        {"12", false, TPriceKey::Digit, '3', true},
        {"1234567", false, TPriceKey::Digit, '8', false}, // an eighth integer digit
        {"12.34", false, TPriceKey::Digit, '5', false},   // a third decimal
        {"12.3", false, TPriceKey::Digit, '4', true},
        {"12.3", false, TPriceKey::Point, 0, false},      // a second point
        {"12.3", true, TPriceKey::Point, 0, true},        // replacing the whole text
        {"12", false, TPriceKey::Backspace, 0, true},
        {"12", false, TPriceKey::Enter, 0, false},        // dropped once something is typed
        {"12", false, TPriceKey::Copy, 0, false},
        {"12", false, TPriceKey::OtherCharacter, 0, false},
        {"12", false, TPriceKey::NoCharacter, 0, true},   // arrows, Delete, Tab
    };
    for (const auto& c : cases)
        EXPECT_EQ(PriceKeyPasses(QString::fromLatin1(c.text), c.allSelected, c.key, QChar(c.digit)), c.passes)
            << c.text << " key " << int(c.key) << " " << c.digit;
}

TEST(FeePriceKeys, SaveChecks)
{
    using feeitem::CheckPrice;
    using feeitem::TPriceCheck;
    const struct {
        const char* price;
        TPriceCheck check;
        bool number;
    } cases[] = {
        {"1234567", TPriceCheck::Ok, true},
        {"12345678", TPriceCheck::EightDigits, true},
        {"1.5", TPriceCheck::Ok, true},
        {"1.", TPriceCheck::BadDecimal, true},
        {".5", TPriceCheck::BadDecimal, true},
        {"1.2.3", TPriceCheck::Ok, false},   // holds "1.2": only the number check stops it
        {"12a", TPriceCheck::Ok, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckPrice(QString::fromLatin1(c.price)), c.check) << c.price;
        TDecimal d;
        EXPECT_EQ(feeitem::ParsePrice(QString::fromLatin1(c.price), &d), c.number) << c.price;
    }
}
