// A shared library that TstMissingDep needs and the loader cannot find.
int TstDependencyValue()
{
    return 7;
}
