// A shell that ends at once with an error, as one whose libraries cannot be found would.
int main()
{
    return 1;
}
