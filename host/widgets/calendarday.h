#pragma once

#include <QDate>

#include <functional>

// The day the calendars mark as today: the system's, unless a test fixes another.
namespace CalendarDay {

QDate today();
// A null function goes back to the system's date.
void setToday(std::function<QDate()> today);

} // namespace CalendarDay
