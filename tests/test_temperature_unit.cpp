// Celsius and Fahrenheit: the conversions, and the texts of readings and limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "monitor/temperature_unit.h"

TEST(TemperatureUnit, ConversionsAndTexts) {
    constexpr auto C = TemperatureUnit::celsius, F = TemperatureUnit::fahrenheit;
    struct Case {
        double celsius;
        TemperatureUnit unit;
        double shown;
        const char* reading;  // format_temperature
        const char* limit;    // format_limit
    } cases[] = {
        {48.0, F, 118.4, "118.4 F", "118.4"},   {48.0, C, 48.0, "48.0 C", "48"},
        {0.0, F, 32.0, "32.0 F", "32"},         {100.0, F, 212.0, "212.0 F", "212"},
        {-40.0, F, -40.0, "-40.0 F", "-40"},    {70.0, F, 158.0, "158.0 F", "158"},
        {84.5, F, 184.1, "184.1 F", "184.1"},   {80.125, C, 80.125, "80.1 C", "80.125"},
        {-273.15, F, -459.67, "-459.7 F", "-459.67"}, {2000.0, F, 3632.0, "3632.0 F", "3632"},
        {-5.0, C, -5.0, "-5.0 C", "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_NEAR(shown_temperature(c.celsius, c.unit), c.shown, 1e-9);
        EXPECT_NEAR(celsius_from_shown(c.shown, c.unit), c.celsius, 1e-9);
        EXPECT_EQ(format_temperature(c.celsius, c.unit), c.reading);
        EXPECT_EQ(format_limit(c.celsius, c.unit), c.limit);
    }
    // Whole degrees Celsius are whole degrees Fahrenheit exactly when they ought to be.
    EXPECT_EQ(shown_temperature(70.0, F), 158.0);
    EXPECT_EQ(shown_temperature(-40.0, F), -40.0);
    EXPECT_EQ(unit_letter(C), 'C');
    EXPECT_EQ(unit_letter(F), 'F');
    EXPECT_EQ(celsius_degrees(2.0, C), 2.0);
    EXPECT_NEAR(celsius_degrees(2.0, F), 10.0 / 9.0, 1e-12);
}

// A threshold given in Fahrenheit, kept in Celsius, reads as it was given: every tenth
// of a degree from absolute zero to the hottest plausible reading.
TEST(TemperatureUnit, FahrenheitTenthsComeBackAsGiven) {
    for (int tenths = -4596; tenths <= 36320; ++tenths) {
        char given[32];
        std::snprintf(given, sizeof given, "%g", tenths / 10.0);
        ASSERT_EQ(format_limit(celsius_from_shown(tenths / 10.0, TemperatureUnit::fahrenheit),
                               TemperatureUnit::fahrenheit),
                  given);
    }
}
