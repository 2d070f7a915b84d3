// The identifier table: registration, typed access, assignment rules, overrides and the alias stack.
#include "scripttesting.h"
#include "engine/core/fatal.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

// Runs script text and typed calls against the identifier table and checks the C++ variables bound
// to its records. The registrations at file scope run during static initialization, so the records
// exist before a test starts. Their arguments go name, lower bound, start value, upper bound,
// storage, hook and flags, and the call's result becomes the start value. The variables are shared
// by the tests, so a test that changes one that others read puts it back. What ends the process or
// empties the table runs in the child process of a death test.
static int rangevar = registerintvar("rangevar", 10, 200, 1000, &rangevar, nullptr, 0);
// With identpersist a change is refused while overridemode is on.
static int persistvar = registerintvar("persistvar", 0, 5, 100, &persistvar, nullptr, identpersist);
// With identmapsetting a change counts as an override even while overridemode is off, so
// restoreoverridden brings back 1.
static int mapvar = registerintvar("mapvar", 0, 1, 100, &mapvar, nullptr, identmapsetting);
// The lower bound 7 lies above the upper bound 3, and this is what makes the variable read-only.
static int readonlyvar = registerintvar("readonlyvar", 7, 7, 3, &readonlyvar, nullptr, 0);
static int hookcalls = 0;
// Three variables share this hook, so a test that counts calls sets hookcalls to zero first and
// reads the sum over all three.
static void counthook() { hookcalls++; }
static int hookedvar = registerintvar("hookedvar", 0, 0, 10, &hookedvar, counthook, 0);
static float floatvar = registerfloatvar("floatvar", 1.5f, &floatvar, counthook, 0);
static char *stringvar = registerstringvar("stringvar", "start", &stringvar, counthook, 0);
// Registration hands the start value back and does not write it to the storage, so both stay 0
// until a script assigns them.
static int twice1 = 0, twice2 = 0;
static int registeredtwice1 = registerintvar("registeredtwice", 0, 1, 10, &twice1, nullptr, 0);
// Runs after the line above, since statics of one file are initialized in the order of their
// definitions. That makes this the later record.
static int registeredtwice2 = registerintvar("registeredtwice", 0, 2, 20, &twice2, nullptr, 0);

// a class-declared integer variable keeps its value in its own object
struct var_member : ident
{
    // Fills the record completely before it is registered.
    var_member(const char *n, int lo, int initial, int hi)
    {
        kind = identintvar;
        name = n;
        minvalue = lo;
        maxvalue = hi;
        content.intvalue = initial;
        // Points into this same object, so a copied record would still write to the original, and
        // the object has to live as long as its name can be used.
        storage.intvar = &content.intvalue;
        registerident(name, this);
    }
};
static var_member membervar("membervar", 0, 3, 9);

class idents : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both are globals that tests switch, so each test starts from the same state.
        overridemode = false;
        aliaspersist = true;
    }
    // Keeps a test that stopped in override mode from affecting tests outside this fixture.
    void TearDown() override { overridemode = false; }
};

// A name alone prints the value; a value out of range is stored as the nearest bound and the range
// is reported.
TEST_F(idents, rangeandshow)
{
    scriptrun r = runcaptured("rangevar");
    EXPECT_EQ(r.output, "rangevar = 200\n");
    r = runcaptured("rangevar 5");
    EXPECT_EQ(rangevar, 10);
    EXPECT_EQ(r.output, "valid range for rangevar is 10..1000\n");
    r = runcaptured("rangevar 5000");
    EXPECT_EQ(rangevar, 1000);
    r = runcaptured("numargs 30");
    EXPECT_EQ(numargs, 25);
    EXPECT_EQ(r.output, "valid range for numargs is 0..25\n");
    rangevar = 200;
}

// The words go through a variable with range 10..1000, so the stored number is the parsed one
// after clamping. "0100" is octal and gives 64, "010" is 8 and is raised to 10, "abc" reads as 0
// and also becomes 10, and "99999999999" ends at 1000.
TEST_F(idents, integerwords)
{
    struct
    {
        const char *word;
        int stored;
    } cases[] = {
        { "0x10", 16 }, { "0X1f", 31 }, { "0100", 64 },   { "010", 10 },           { "12abc", 12 },
        { "abc", 10 },  { "-3", 10 },   { "  300", 300 }, { "99999999999", 1000 }, { "08", 10 },
    };
    for(auto &c : cases)
    {
        std::string text = std::string("rangevar ") + c.word;
        evalresult(text.c_str());
        EXPECT_EQ(rangevar, c.stored) << c.word;
    }
    rangevar = 200;
}

// Here the parsers are called directly, so no range hides the result. readint takes the base from
// the prefix, stops at the first character that does not fit ("09" is octal and stops at once,
// giving 0) and saturates at the int limits. readfloat ignores an exponent without digits, so
// "1e+" is 1, and takes no "inf", "nan" or hexadecimal: "0x10" stops after the 0.
TEST_F(idents, readnumbers)
{
    struct
    {
        const char *text;
        int value;
    } ints[] = {
        { "0x10", 16 },
        { "010", 8 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "  -0x10", -16 },
        { "+7", 7 },
        { "99999999999", INT_MAX },
        { "-99999999999", INT_MIN },
        { "-2147483648", INT_MIN },
        { "0x", 0 },
        { "09", 0 },
    };
    for(auto &c : ints) EXPECT_EQ(readint(c.text), c.value) << c.text;
    struct
    {
        const char *text;
        float value;
    } floats[] = {
        { "1", 1 },   { ".5", 0.5f }, { "-2.5x", -2.5f }, { "1e3", 1000 }, { "1e", 1 }, { "1e+", 1 }, { "inf", 0 },
        { "nan", 0 }, { "0x10", 0 },  { "", 0 },          { "  +3.", 3 },  { "-", 0 },  { ".", 0 },
    };
    for(auto &c : floats) EXPECT_FLOAT_EQ(readfloat(c.text), c.value) << c.text;
}

// A string is shown in quotes, or in brackets when its text itself contains quotes.
TEST_F(idents, shows)
{
    EXPECT_EQ(runcaptured("floatvar").output, "floatvar = 1.500000\n");
    EXPECT_EQ(runcaptured("stringvar").output, "stringvar = \"start\"\n");
    evalresult("stringvar [say \"hi\"]");
    EXPECT_STREQ(stringvar, "say \"hi\"");
    EXPECT_EQ(runcaptured("stringvar").output, "stringvar = [say \"hi\"]\n");
    evalresult("stringvar start");
}

TEST_F(idents, readonlyandhooks)
{
    EXPECT_EQ(runcaptured("readonlyvar 5").output, "variable readonlyvar is read-only\n");
    EXPECT_EQ(readonlyvar, 7);
    // Changed behind the table's back, so that the 7 below can only come from the assignment: 5 is
    // under the lower bound 7 and is stored as 7.
    readonlyvar = 0;
    assignintvar("readonlyvar", 5, false);
    EXPECT_EQ(readonlyvar, 7);
    hookcalls = 0;
    evalresult("hookedvar 50"); // clamped, still notified
    EXPECT_EQ(hookedvar, 10);
    EXPECT_EQ(hookcalls, 1);
    // The last argument says whether the hook runs. With false the value is still clamped, -4 to
    // 0, but the count stays at 1.
    assignintvar("hookedvar", -4, false);
    EXPECT_EQ(hookedvar, 0);
    EXPECT_EQ(hookcalls, 1);
    assignintvar("hookedvar", 4, true);
    EXPECT_EQ(hookcalls, 2);
    assignfloatvar("floatvar", 2, true);
    EXPECT_FLOAT_EQ(floatvar, 2);
    // The source is the variable's current text, so the new copy has to be made before the old
    // text is released.
    assignstringvar("stringvar", stringvar, true); // its own text
    EXPECT_STREQ(stringvar, "start");
    notifyvarbyname("stringvar");
    // One call from the script, one from each of the three typed assignments with true, and one
    // from notifyvarbyname make 5.
    EXPECT_EQ(hookcalls, 5);
    notifyvarbyname("push"); // a command: nothing
    EXPECT_EQ(hookcalls, 5);
}

// A read of the wrong kind or of an unknown name yields the default, and a write to an unknown
// name creates nothing.
TEST_F(idents, typedaccess)
{
    EXPECT_EQ(intvarlower("rangevar"), 10);
    EXPECT_EQ(intvarupper("rangevar"), 1000);
    EXPECT_EQ(intvarvalue("rangevar"), 200);
    EXPECT_EQ(intvarvalue("floatvar"), 0); // another kind gives the default
    EXPECT_EQ(intvarlower("nosuchvar"), 0);
    assignintvar("floatvar", 3, true);
    assignfloatvar("nosuchvar", 3, true);
    EXPECT_FALSE(isidentdefined("nosuchvar"));
    EXPECT_EQ(intvarvalue("membervar"), 3);
    evalresult("membervar 8");
    EXPECT_EQ(intvarvalue("membervar"), 8);
    // The script's write went through storage.intvar into the object itself.
    EXPECT_EQ(membervar.content.intvalue, 8);
    // the later registration wins
    EXPECT_EQ(intvarupper("registeredtwice"), 20);
    // 15 fits only the second record's range up to 20; the first one's upper bound of 10 would
    // have cut it.
    evalresult("registeredtwice 15");
    EXPECT_EQ(twice2, 15);
    EXPECT_EQ(twice1, 0); // the first record is gone
    (void)registeredtwice1;
    (void)registeredtwice2;
    // A null record leaves the name undefined.
    registerident("nullrecord", nullptr);
    EXPECT_FALSE(isidentdefined("nullrecord"));
}

// The first change under override saves the old value, and restoreoverridden puts it back.
TEST_F(idents, overrides)
{
    // Set directly, because other tests may have left another value and the restore is checked
    // against 2.
    floatvar = 2;
    overridemode = true;
    EXPECT_EQ(runcaptured("persistvar 50").output, "cannot override persistent variable persistvar\n");
    EXPECT_EQ(persistvar, 5);
    // The second change must not save again, or the restore would give 300 and not 200.
    evalresult("rangevar 300; rangevar 400");
    EXPECT_EQ(rangevar, 400);
    evalresult("stringvar maptext; stringvar maptext2");
    evalresult("floatvar 9");
    overridemode = false;
    restoreoverridden();
    EXPECT_EQ(rangevar, 200); // the value before the first change
    EXPECT_STREQ(stringvar, "start");
    EXPECT_FLOAT_EQ(floatvar, 2);

    // a map setting is temporary even from the console
    evalresult("mapvar 50");
    EXPECT_EQ(mapvar, 50);
    restoreoverridden();
    EXPECT_EQ(mapvar, 1);

    // overridden, then set from the console: the console value stays
    overridemode = true;
    evalresult("rangevar 300; stringvar mapped");
    overridemode = false;
    // An assignment outside override mode drops the saved value, so the restore leaves 500 and
    // "console" alone.
    evalresult("rangevar 500; stringvar console");
    restoreoverridden();
    EXPECT_EQ(rangevar, 500);
    EXPECT_STREQ(stringvar, "console");
    evalresult("rangevar 200; stringvar start");
}

// Each push covers the value beneath it and each pop uncovers it. Popping the last value leaves
// the alias defined with an empty text.
TEST_F(idents, aliasstack)
{
    pushaliasvalue("stacked", duplicatetext("one"));
    EXPECT_STREQ(aliasvalue("stacked"), "one");
    pushaliasvalue("stacked", duplicatetext("two"));
    EXPECT_STREQ(aliasvalue("stacked"), "two");
    popaliasvalue(lookupident("stacked"));
    EXPECT_STREQ(aliasvalue("stacked"), "one");
    popaliasvalue(lookupident("stacked"));
    EXPECT_STREQ(aliasvalue("stacked"), "");
    popaliasvalue(lookupident("stacked")); // empty stack: nothing
    EXPECT_STREQ(aliasvalue("stacked"), "");
    pushaliasvalue("rangevar", duplicatetext("x")); // another kind: nothing
    EXPECT_EQ(rangevar, 200);
    // The flag is taken from aliaspersist when the alias is created, and a later script assignment
    // with aliaspersist on adds it to the same record.
    aliaspersist = false;
    ident *id = findoraddalias("notpersistent");
    EXPECT_EQ(id->flags & identpersist, 0);
    aliaspersist = true;
    evalresult("notpersistent = x");
    EXPECT_EQ(id->flags & identpersist, identpersist);
    // An existing name comes back whatever its kind, so a caller that needs an alias has to check
    // the kind.
    EXPECT_EQ(findoraddalias("rangevar")->kind, identintvar);
}

TEST_F(idents, removealias)
{
    // a text run twice is compiled and holds the record of its first word: removal drops it too
    int count = identcount();
    evalresult("gone = [result 5]");
    EXPECT_EQ(identcount(), count + 1);
    EXPECT_EQ(evalresult("gone"), "5");
    EXPECT_EQ(evalresult("gone"), "5");
    // Leaves a second value on the stack, so the removal has to deal with a covered value too.
    pushaliasvalue("gone", duplicatetext("[result 6]"));
    EXPECT_TRUE(removealias("gone"));
    EXPECT_FALSE(isidentdefined("gone"));
    EXPECT_EQ(identcount(), count);
    // Once removed, the word is an unknown command again: it is reported, and its own text is the
    // result.
    scriptrun r = runcaptured("gone");
    EXPECT_EQ(r.result, "gone");
    EXPECT_NE(r.output.find("unknown command: gone"), std::string::npos) << r.output;
    // only aliases, only known ones
    EXPECT_FALSE(removealias("rangevar"));
    EXPECT_FALSE(removealias("echo"));
    EXPECT_FALSE(removealias("nosuchalias"));
    EXPECT_EQ(rangevar, 200);
}

TEST_F(idents, walkorder)
{
    // buckets in index order, each chain newest first
    std::vector<std::pair<unsigned, std::string>> seen;
    // The callback captures nothing and reaches the list through the data pointer. The mask 1023
    // has to match the table's 1024 buckets, or the order checked below means nothing.
    walkidents(
        [](ident &id, void *data)
        {
            auto *v = (std::vector<std::pair<unsigned, std::string>> *)data;
            v->push_back({ hashkeytext(id.name) & 1023, id.name });
        },
        &seen);
    // Guards the loop below, which would pass on an empty list without comparing anything.
    ASSERT_GT(seen.size(), 40u);
    for(size_t i = 1; i < seen.size(); i++) EXPECT_LE(seen[i - 1].first, seen[i].first);
    // two aliases in one bucket: the later one comes first
    const char *a = nullptr;
    static char names[2][16];
    int found = 0;
    // "walkbase" only picks a bucket; the loop then looks for two unused names that hash to it.
    unsigned bucket = hashkeytext("walkbase") & 1023;
    for(int i = 0; i < 100000 && found < 2; i++)
    {
        // A name that misses is overwritten by the next try, and only a hit moves on to the second
        // slot. The loop ends at two, before names[2] could be touched.
        snprintf(names[found], sizeof(names[found]), "walk%d", i);
        if((hashkeytext(names[found]) & 1023) == bucket && !isidentdefined(names[found])) found++;
    }
    ASSERT_EQ(found, 2);
    findoraddalias(names[0]);
    findoraddalias(names[1]);
    seen.clear();
    walkidents(
        [](ident &id, void *data)
        {
            auto *v = (std::vector<std::pair<unsigned, std::string>> *)data;
            v->push_back({ hashkeytext(id.name) & 1023, id.name });
        },
        &seen);
    int first = -1, second = -1;
    for(size_t i = 0; i < seen.size(); i++)
    {
        if(seen[i].second == names[0]) first = (int)i;
        if(seen[i].second == names[1]) second = (int)i;
    }
    // The name added second has to stand at the smaller index.
    EXPECT_LT(second, first);
    (void)a;
}

// Clearing happens in the child, so the other tests keep their table. Exit code 2 means that a
// name survived, 3 that the string variable was not set to null.
TEST(identsdeath, clearidents)
{
    // the child leaves through exit, so the leak checker sees whether everything was released: the
    // aliases, and a string setting's text and the value a map's override saved (left null, so that
    // nothing reads it freed)
    EXPECT_EXIT(
        {
            evalresult("cleared = [x]; push cleared y; push cleared z; overridemode = 1; arg1 = q");
            evalresult("cleared; cleared");
            overridemode = true;
            evalresult("stringvar maptext");
            overridemode = false;
            clearidents();
            if(isidentdefined("cleared") || isidentdefined("push")) exit(2);
            if(stringvar) exit(3);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A hook that fails itself. The nested call must not run the hook again, or it would never end.
static void nestedfatal(const char *) { fatalerror("second"); }

TEST(identsdeath, fatalerrors)
{
    // standard output goes to the error stream here, where the death test reads it
    EXPECT_EXIT(
        {
            dup2(2, 1);
            fatalerror("first %d", 1);
        },
        testing::ExitedWithCode(1), "^first 1\n$");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            fatalhook = nestedfatal;
            fatalerror("first");
        },
        testing::ExitedWithCode(1), "^first\nsecond\n$");
    // Longer than the message may be: 259 of the 400 characters are printed, then the newline.
    std::string longtext(400, 'x');
    EXPECT_EXIT(
        {
            dup2(2, 1);
            fatalerror("%s", longtext.c_str());
        },
        testing::ExitedWithCode(1), "^x{259}\n$");
}

// The signature is given as "x" at registration, a letter that is refused only when the command is
// run.
static void badsig(const char *) {}
// Takes four pairs, while its signature string names five.
static void manyargs(char **, int *, char **, int *, char **, int *, char **, int *) {}

TEST(identsdeath, badsignatures)
{
    // Both registrations pass in the parent process; the signature is checked when the command is
    // called, so only the children end.
    registercommand("badsig", badsig, "x");
    registercommand("manyargs", manyargs, "VVVVV");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            evalscript("badsig");
        },
        testing::ExitedWithCode(1), "builtin declared with illegal type");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            evalscript("manyargs");
        },
        testing::ExitedWithCode(1), "builtin declared with too many args \\(use V\\?\\)");
}
