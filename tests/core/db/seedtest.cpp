// The program's own Persian content as shipped: counts, numbering, lengths
// and orthography of the built-in sentences and the course goals.
#include "core/db/seed.h"
#include "testutil.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

namespace {

struct CourseCounts {
    int grade, course, first, l1, l2, l3, l4;
};

// Sentences per course and catalogue level, with the first number of each course.
const CourseCounts kCounts[] = {
    {1, 101, 10000, 1, 5, 4, 5}, {1, 102, 10015, 2, 6, 8, 7}, {1, 103, 10038, 5, 5, 6, 5}, {1, 104, 10059, 5, 5, 6, 7},
    {1, 105, 10082, 5, 5, 5, 5}, {1, 106, 10102, 2, 2, 2, 2}, {1, 107, 10110, 2, 2, 2, 2}, {2, 201, 10118, 7, 9, 8, 8},
    {2, 202, 10150, 3, 5, 3, 3}, {2, 203, 10164, 3, 3, 4, 3}, {2, 204, 10177, 2, 3, 3, 3}, {2, 205, 10188, 4, 4, 2, 3},
    {2, 206, 10201, 2, 2, 2, 2}, {2, 207, 10209, 4, 3, 1, 3}, {2, 210, 10220, 2, 5, 6, 5}, {3, 301, 10238, 5, 7, 5, 5},
    {3, 302, 10260, 3, 4, 3, 4}, {3, 303, 10274, 2, 4, 5, 4}, {3, 304, 10289, 2, 4, 4, 5}, {3, 305, 10304, 4, 3, 4, 5},
    {3, 306, 10320, 2, 2, 2, 2}, {3, 307, 10328, 3, 2, 2, 2}, {3, 308, 10337, 3, 2, 2, 4}, {3, 310, 10348, 2, 3, 3, 3},
    {4, 401, 10359, 3, 4, 4, 4}, {4, 402, 10374, 2, 4, 5, 5}, {4, 403, 10390, 2, 4, 5, 4}, {4, 404, 10405, 2, 3, 2, 2},
    {4, 405, 10414, 6, 6, 6, 3}, {4, 406, 10435, 6, 6, 6, 6}, {4, 407, 10459, 4, 6, 3, 6}, {4, 408, 10478, 3, 3, 3, 2},
    {4, 410, 10489, 2, 3, 3, 3}, {5, 501, 10500, 3, 4, 5, 4}, {5, 502, 10516, 3, 3, 3, 3}, {5, 503, 10528, 4, 6, 5, 5},
    {5, 504, 10548, 1, 3, 4, 3}, {5, 505, 10559, 3, 4, 4, 4}, {5, 506, 10574, 3, 3, 3, 3}, {5, 507, 10586, 1, 2, 4, 3},
    {5, 508, 10596, 3, 2, 2, 2}, {5, 510, 10605, 1, 2, 2, 2}, {6, 601, 10612, 2, 6, 6, 6}, {6, 602, 10632, 2, 2, 2, 2},
    {6, 603, 10640, 2, 5, 7, 7}, {6, 604, 10661, 2, 3, 3, 2}, {6, 605, 10671, 3, 3, 3, 3}, {6, 607, 10683, 2, 1, 3, 2},
    {6, 608, 10691, 4, 4, 4, 4}, {6, 609, 10707, 5, 6, 5, 4}, {6, 610, 10727, 2, 5, 2, 3}, {6, 611, 10739, 0, 4, 2, 4},
    {6, 612, 10749, 1, 2, 2, 1},
};

// Rows quoted word for word; they keep their own spelling.
const struct {
    int radif, level;
    const char* text;
} kQuoted[] = {
    {10000, 1,
     "در رعایت آداب اولیه، خواندن متن، داستان و پیام قرآنی و بیان مفهوم و مصدایق آن ها و داستان های کتاب، پیوسته به کمک و راهنمایی معلم نیاز دارد."},
    {10003, 2, "به داستان ها و مطالب قرآنی علاقه نشان می دهد."},
    {10012, 4, "در جمع خوانی با اشتیاق شرکت می کند."},
    {10109, 4,
     "همیشه نشان داده است که برای ورزش و تاثیر آن در سلامتی ارزش و جایگاه خاصی قایل است به همین دلیل در انجام صحیح فعالیت هایی که به آمادگی حرکتی جسمانی منجر می شود همیشه کوشا می باشد ."},
};

bool isQuoted(int radif)
{
    for (const auto& q : kQuoted)
        if (q.radif == radif)
            return true;
    return false;
}

// The set of words of a sentence, as sorted ids; the joiner and punctuation
// separate words, so «کلمه‌ها» and «کلمه ها» compare alike.
std::vector<int> wordSet(const QString& text, QHash<QString, int>& ids)
{
    static const QRegularExpression separators(QStringLiteral("[\\x{200C}.،؛:«»()\\-\\s]+"));
    std::vector<int> words;
    for (const QString& w : text.split(separators, Qt::SkipEmptyParts)) {
        if (!ids.contains(w))
            ids.insert(w, int(ids.size()));
        words.push_back(ids.value(w));
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

}  // namespace

TEST(SeedContent, SentenceCountsAndNumbering)
{
    const QVector<db::SentenceSeed> s = db::seedSentences();
    ASSERT_EQ(s.size(), 755);
    QSet<QPair<int, int>> courses;
    for (const db::CourseSeed& c : db::seedCourses())
        courses.insert({c.gradeId, c.courseCode});

    int i = 0, perLevel[5] = {};
    for (const CourseCounts& c : kCounts) {
        const int counts[4] = {c.l1, c.l2, c.l3, c.l4};
        for (int level = 1; level <= 4; ++level) {
            for (int k = 0; k < counts[level - 1]; ++k, ++i) {
                ASSERT_LT(i, s.size());
                EXPECT_EQ(s[i].radif, 10000 + i);
                EXPECT_EQ(s[i].gradeId, c.grade) << s[i].radif;
                EXPECT_EQ(s[i].courseCode, c.course) << s[i].radif;
                EXPECT_EQ(s[i].val, level) << s[i].radif;
                EXPECT_TRUE(courses.contains({s[i].gradeId, s[i].courseCode})) << s[i].radif;
                ++perLevel[level];
            }
        }
        EXPECT_EQ(i, c.first + c.l1 + c.l2 + c.l3 + c.l4 - 10000) << c.course;
    }
    EXPECT_EQ(i, 755);
    EXPECT_EQ(perLevel[1], 152);
    EXPECT_EQ(perLevel[2], 204);
    EXPECT_EQ(perLevel[3], 200);
    EXPECT_EQ(perLevel[4], 199);
}

TEST(SeedContent, SentenceTexts)
{
    std::map<int, QSet<QString>> perCourse;
    for (const db::SentenceSeed& s : db::seedSentences()) {
        const QString& t = s.text;
        EXPECT_LE(t.size(), 255) << s.radif;
        EXPECT_GE(t.split(' ', Qt::SkipEmptyParts).size(), 4) << s.radif;
        EXPECT_FALSE(t.contains('\'') || t.contains(QChar(0x2019))) << s.radif;
        EXPECT_FALSE(t.contains('\t') || t.contains('\n')) << s.radif;
        EXPECT_FALSE(perCourse[s.courseCode].contains(t)) << "repeated: " << s.radif;
        perCourse[s.courseCode].insert(t);
        if (isQuoted(s.radif))
            continue;
        EXPECT_EQ(t, t.trimmed()) << s.radif;
        EXPECT_FALSE(t.contains(QChar(0x064A)) || t.contains(QChar(0x0643))) << "Arabic letter in " << s.radif;
    }
    const QVector<db::SentenceSeed> all = db::seedSentences();
    for (const auto& q : kQuoted) {
        const db::SentenceSeed& s = all.at(q.radif - 10000);
        EXPECT_EQ(s.radif, q.radif);
        EXPECT_EQ(s.val, q.level);
        EXPECT_EQ(s.text, QString::fromUtf8(q.text));
    }
}

// Every sentence is written for its own course: a copy in another course fails.
// How many read almost like a sentence of another grade (more than 80 % of
// their words shared) is printed, to keep the grades told apart.
TEST(SeedContent, SentencesOfOtherCourses)
{
    const QVector<db::SentenceSeed> s = db::seedSentences();
    QHash<QString, int> firstAt;
    QHash<QString, int> ids;
    std::vector<std::vector<int>> words;
    for (int i = 0; i < s.size(); ++i) {
        const auto seen = firstAt.constFind(s[i].text);
        if (seen == firstAt.cend())
            firstAt.insert(s[i].text, i);
        else if (s[*seen].courseCode != s[i].courseCode || s[*seen].gradeId != s[i].gradeId)
            ADD_FAILURE() << "same sentence in two courses: " << s[*seen].radif << " and " << s[i].radif;
        words.push_back(wordSet(s[i].text, ids));
    }

    std::vector<bool> near(s.size());
    for (int i = 0; i < s.size(); ++i) {
        for (int j = i + 1; j < s.size(); ++j) {
            if (s[i].gradeId == s[j].gradeId)
                continue;
            const std::vector<int>& a = words[i];
            const std::vector<int>& b = words[j];
            std::vector<int> common;
            std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
            const size_t both = common.size(), either = a.size() + b.size() - common.size();
            if (both * 5 > either * 4)
                near[i] = near[j] = true;
        }
    }
    const auto nearCount = std::count(near.begin(), near.end(), true);
    std::cout << "near-copies across grades (over 80 % of words shared): " << nearCount << " of " << s.size()
              << " sentences (" << std::fixed << std::setprecision(1) << 100.0 * nearCount / s.size() << " %)"
              << std::endl;
    RecordProperty("nearCopiesAcrossGrades", int(nearCount));
}

// Pupils who need more effort all get level-1 sentences; when most of them end
// alike («… معلم نیاز دارد.») a card reads like a form. The number of
// different three-word endings is printed and kept from falling back.
TEST(SeedContent, LevelOneEndings)
{
    QHash<QString, int> endings;
    int levelOne = 0;
    for (const db::SentenceSeed& s : db::seedSentences()) {
        if (s.val != 1)
            continue;
        ++levelOne;
        QString text = s.text.trimmed();
        if (text.endsWith('.'))
            text.chop(1);
        const QStringList words = text.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(words.size(), 3) << s.radif;
        ++endings[words.mid(words.size() - 3).join(' ')];
    }
    int most = 0;
    QString mostCommon;
    for (auto it = endings.cbegin(); it != endings.cend(); ++it)
        if (it.value() > most)
            most = it.value(), mostCommon = it.key();
    std::cout << "level-1 sentences: " << levelOne << ", different three-word endings: " << endings.size()
              << ", most common (" << most << " times): " << mostCommon.toStdString() << std::endl;
    RecordProperty("levelOneEndings", int(endings.size()));
    EXPECT_GE(endings.size(), 80);
}

// A card is made of the sentences of one level; when one verb or phrase sits in
// most of them («… می‌کند.» again and again) the card reads like a form. Per
// grade and level, no word but the small connecting words may be in more than
// half of the sentences. The joiner stays inside a word here: «می‌کند» is one.
TEST(SeedContent, NoWordInMostSentencesOfALevel)
{
    static const QRegularExpression separators(QStringLiteral("[.،؛:«»()\\-\\s]+"));
    const QStringList connectingWords =
        QStringLiteral(
            "و را با در به از که تا اما ولی یا هم نیز او آن آن‌ها این خود برای است")
            .split(' ');
    const QSet<QString> connecting(connectingWords.cbegin(), connectingWords.cend());
    std::map<std::pair<int, int>, std::pair<int, QHash<QString, int>>> perLevel;
    for (const db::SentenceSeed& s : db::seedSentences()) {
        auto& [sentences, words] = perLevel[{s.gradeId, s.val}];
        ++sentences;
        QSet<QString> seen;
        for (const QString& w : s.text.split(separators, Qt::SkipEmptyParts))
            if (!connecting.contains(w) && !seen.contains(w)) {
                seen.insert(w);
                ++words[w];
            }
    }
    for (const auto& [gradeLevel, counts] : perLevel) {
        const auto& [sentences, words] = counts;
        for (auto it = words.cbegin(); it != words.cend(); ++it)
            EXPECT_LE(2 * it.value(), sentences)
                << "grade " << gradeLevel.first << ", level " << gradeLevel.second << ": «" << it.key().toStdString()
                << "» in " << it.value() << " of " << sentences << " sentences";
    }
}

TEST(SeedContent, CourseGoals)
{
    const QVector<db::GoalSeed> goals = db::seedGoals();
    const QVector<db::CourseSeed> courses = db::seedCourses();
    ASSERT_EQ(courses.size(), 53);
    ASSERT_EQ(goals.size(), 53);
    for (int i = 0; i < goals.size(); ++i) {
        EXPECT_EQ(goals[i].gradeId, courses[i].gradeId);
        EXPECT_EQ(goals[i].courseCode, courses[i].courseCode);
        const QString& t = goals[i].sharh;
        EXPECT_GE(t.size(), 25) << goals[i].courseCode;
        EXPECT_LE(t.size(), 498) << goals[i].courseCode;
        EXPECT_TRUE(t.endsWith('\n')) << goals[i].courseCode;
        EXPECT_FALSE(t.contains("\n\n")) << goals[i].courseCode;
    }
    EXPECT_EQ(
        goals[0].sharh,
        QString("خواندن قرآن: جمع خواني ، روخوانی\nآموزه های قرآني:  آداب خواندن قرآن، داستان ها و پيامهاي قرآنی \n"));
    EXPECT_EQ(goals[5].courseCode, 106);
    EXPECT_EQ(goals[5].sharh, QString("حرکات پايه\nآمادگي جسماني\n"));
}

TEST(SeedContent, FirstStartLoadsEverything)
{
    TempDb t;
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiTbl WHERE radif BETWEEN 10000 AND 10754").toInt(), 755);
    EXPECT_EQ(scalar("SELECT count(DISTINCT radif) FROM TosifiTbl").toInt(), 755);
    EXPECT_EQ(scalar("SELECT count(*) FROM CourseTopics").toInt(), 53);
    EXPECT_EQ(
        scalar("SELECT count(*) FROM CourseTopics c JOIN Courses k ON k.CourseCode = c.CourseCode AND k.GradeId = "
               "c.GradeId")
            .toInt(),
        53);
}
