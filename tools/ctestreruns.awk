# Names every test that ctest ran more than once (--repeat until-pass): ctest prints one result line
# per run, and a run that did not pass ends in "***<reason>" (a skipped test is not run again). Reads
# a ctest log; prints one "rerun: ..." line per such test, nothing when every test passed on its first run.
/Test +#[0-9]+: / && !/\*\*\*Skipped/ {
    name = $0
    sub(/.*Test +#[0-9]+: /, "", name)
    sub(/ .*/, "", name)
    if($0 ~ /\*\*\*/)
    {
        reason = $0
        sub(/.*\*\*\*/, "", reason)
        sub(/ +[0-9.]+ sec.*/, "", reason)
        if(!(name in failed)) order[++count] = name
        failed[name]++
        why[name] = why[name] (why[name] == "" ? "" : ", ") reason
    }
    else passed[name] = 1
}
END {
    for(i = 1; i <= count; i++)
    {
        name = order[i]
        n = failed[name]
        if(passed[name]) printf "rerun: %s passed only after %d failed run%s (%s)\n", name, n, (n > 1 ? "s" : ""), why[name]
        else printf "rerun: %s failed every run (%s)\n", name, why[name]
    }
}
